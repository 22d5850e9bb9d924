// The grammar of the page's links, with nothing of the page in it, so that the page and the tests
// share it: #seed=S starts a show of that seed at its banner, #seed=S&frame=F is the still after
// frame F, and &pattern=R makes every pick of the still run row R. The limits are the caller's,
// as the core gives them.

// A part of a link is echoed up to this many characters.
export const shownLength = 40;

// A part of a link as it may be shown: up to shownLength characters (code points, so that none is
// cut in half), and an ellipsis where it was cut.
export function cut(text) {
  const chars = Array.from(text);
  return chars.length > shownLength ? `${chars.slice(0, shownLength).join('')}…` : text;
}

// A link's fields, checked against `limits` ({ seed, frame, pattern }: the largest of each):
// { seed, frame, pattern } (each null when absent), or for a bad link { error, seed, frame }: one
// line that says what is first wrong, echoing the part as it was read (escapes are not decoded),
// and the seed and frame the link gave well, or null, for a way on. An empty link is a show of
// the clock's seed.
export function parseLink(hash, limits) {
  const text = hash.replace(/^#/, '');
  const fields = { seed: null, frame: null, pattern: null };
  if (text === '') return fields;
  let error = null;
  const fail = (line) => {
    error ??= line;
  };
  for (const part of text.split('&')) {
    const eq = part.indexOf('=');
    const name = eq < 0 ? part : part.slice(0, eq);
    const value = eq < 0 ? '' : part.slice(eq + 1);
    if (!Object.hasOwn(fields, name)) {
      fail(`The link names '${cut(name)}'; it takes seed, frame and pattern.`);
    } else if (fields[name] !== null) {
      fail(`The link gives ${name} twice.`);
    } else if (!/^[0-9]{1,16}$/.test(value) || Number(value) > limits[name]) {
      fail(`${name}: '${cut(value)}' is not a number from 0 to ${limits[name]}.`);
    } else {
      fields[name] = Number(value);
    }
  }
  if (fields.seed === null) fail('The link needs a seed: #seed=S.');
  if (fields.pattern !== null && fields.frame === null) {
    fail('A pattern is for a still: #seed=S&frame=F&pattern=R.');
  }
  return error === null ? fields : { error, seed: fields.seed, frame: fields.frame };
}

// The link of a moment: { seed, frame, pattern } as parseLink reads it back (frame and pattern
// left out when null).
export function formatLink({ seed, frame = null, pattern = null }) {
  return `#seed=${seed}${frame === null ? '' : `&frame=${frame}`}` +
    `${pattern === null ? '' : `&pattern=${pattern}`}`;
}
