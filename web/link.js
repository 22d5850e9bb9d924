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
// { seed, frame, pattern } (each null when absent) or { error } (one line that says what is
// wrong, echoing the part as it was read: escapes are not decoded). An empty link is a show of the
// clock's seed.
export function parseLink(hash, limits) {
  const text = hash.replace(/^#/, '');
  const fields = { seed: null, frame: null, pattern: null };
  if (text === '') return fields;
  for (const part of text.split('&')) {
    const eq = part.indexOf('=');
    const name = eq < 0 ? part : part.slice(0, eq);
    if (!Object.hasOwn(fields, name)) {
      return { error: `The link names '${cut(name)}'; it takes seed, frame and pattern.` };
    }
    if (fields[name] !== null) return { error: `The link gives ${name} twice.` };
    const value = eq < 0 ? '' : part.slice(eq + 1);
    if (!/^[0-9]{1,16}$/.test(value) || Number(value) > limits[name]) {
      return {
        error: `${name}: '${cut(value)}' is not a number from 0 to ${limits[name]}.`,
      };
    }
    fields[name] = Number(value);
  }
  if (fields.seed === null) return { error: 'The link needs a seed: #seed=S.' };
  if (fields.pattern !== null && fields.frame === null) {
    return { error: 'A pattern is for a still: #seed=S&frame=F&pattern=R.' };
  }
  return fields;
}

// The link of a moment: { seed, frame, pattern } as parseLink reads it back (frame and pattern
// left out when null).
export function formatLink({ seed, frame = null, pattern = null }) {
  return `#seed=${seed}${frame === null ? '' : `&frame=${frame}`}` +
    `${pattern === null ? '' : `&pattern=${pattern}`}`;
}
