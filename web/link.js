// The grammar of the page's links, with nothing of the page in it, so that the page and the tests
// share it: #seed=S starts a show of that seed at its banner, #seed=S&frame=F is the still after
// frame F, &pattern=R makes every pick of the still run row R (its number or its name; with no
// frame, the still is where octascope-render stops by default), and
// &gentle=1 presents it gently (&gentle=0 plainly). The limits and the pattern names are the
// caller's, as the core gives them.

// A part of a link is echoed up to this many characters.
export const shownLength = 40;

// A part of a link as it may be shown: up to shownLength characters (code points, so that none is
// cut in half), and an ellipsis where it was cut.
export function cut(text) {
  const chars = Array.from(text);
  return chars.length > shownLength ? `${chars.slice(0, shownLength).join('')}…` : text;
}

// A link's fields, checked against `limits` ({ seed, frame, pattern }: the largest of each, and
// `names`, if given, { row(text), likely(text) }: the row a pattern's name gives and the name a
// slip is likely meant for, each null for none): { seed, frame, pattern, gentle } (each null when
// absent, gentle true or false when given), or for a bad link
// { error, seed, frame }: one line that says what is first wrong, echoing the part as it was read
// (escapes are not decoded), and the seed and frame the link gave well, or null, for a way on. An
// empty link is a show of the clock's seed.
export function parseLink(hash, limits) {
  const text = hash.replace(/^#/, '');
  const fields = { seed: null, frame: null, pattern: null, gentle: null };
  const largest = { ...limits, gentle: 1 };
  if (text !== '') {
    let error = null;
    const fail = (line) => {
      error ??= line;
    };
    for (const part of text.split('&')) {
      const eq = part.indexOf('=');
      const name = eq < 0 ? part : part.slice(0, eq);
      const value = eq < 0 ? '' : part.slice(eq + 1);
      if (!Object.hasOwn(fields, name)) {
        fail(`The link names '${cut(name)}'; it takes seed, frame, pattern and gentle.`);
      } else if (fields[name] !== null) {
        fail(`The link gives ${name} twice.`);
      } else if (name === 'pattern' && limits.names && !/^[0-9]+$/.test(value)) {
        const row = limits.names.row(value);
        if (row === null) {
          const likely = limits.names.likely(value);
          fail(`pattern: '${cut(value)}' is neither a row from 0 to ${limits.pattern} nor a ` +
            `pattern's name${likely === null ? '.' : `; did you mean ${likely}?`}`);
        }
        fields.pattern = row;
      } else if (!/^[0-9]{1,16}$/.test(value) || Number(value) > largest[name]) {
        fail(`${name}: '${cut(value)}' is not a number from 0 to ${largest[name]}.`);
      } else {
        fields[name] = Number(value);
      }
    }
    if (fields.seed === null) fail('The link needs a seed: #seed=S.');
    if (error !== null) return { error, seed: fields.seed, frame: fields.frame };
  }
  return { ...fields, gentle: fields.gentle === null ? null : fields.gentle === 1 };
}

// The link of a moment: { seed, frame, pattern, gentle } as parseLink reads it back (frame and
// pattern left out when null, gentle when false).
export function formatLink({ seed, frame = null, pattern = null, gentle = false }) {
  return `#seed=${seed}${frame === null ? '' : `&frame=${frame}`}` +
    `${pattern === null ? '' : `&pattern=${pattern}`}${gentle ? '&gentle=1' : ''}`;
}
