// The scaled picture on the GPU, where there is one. At each present the 640x480 palette indices
// and the DAC's 256 colours in linear light go up as textures (about 0.3 MB), and a fragment
// shader averages each device pixel of the box by area in linear light with the rule and the
// integer arithmetic of the core's scaler (host/rgb.cpp): on each axis the footprint of the output
// pixel over the source pixels, weighted in 512ths; each source column under it blended down and
// rounded to 12 bits, then the columns across; the sum rounded and encoded back to 8-bit sRGB
// through the core's own table. So the picture is the one web_fitted draws, which the view
// (view.js) draws instead where WebGL2 is missing, the renderer is software (chromium names it
// SwiftShader; one was measured at 32 to 41 ms a frame, 12 to 15 times the core's scaler), a
// shader does not build, or the context is lost.
//
// Test-only switch: a test that sets `window.octascopeTest = { forceGpu: true }` before the page
// loads gets this path on any renderer (chromium's SwiftShader in the tests), and finds the
// GpuPicture at `octascopeTest.gpu`, to draw at any size and read back.

const width = 640;
const height = 480;
const software = /SwiftShader|llvmpipe|softpipe|software|Basic Render/i;

// One triangle over the whole canvas.
const vertexSource = `#version 300 es
void main() {
  gl_Position = vec4(float((gl_VertexID & 1) << 2) - 1.0, float((gl_VertexID & 2) << 1) - 1.0,
                     0.0, 1.0);
}`;

// Output pixel i of n covers [i m, (i + 1) m) and source pixel j of m covers [j n, (j + 1) n); a
// source pixel's weight is the rounded share of the footprint covered up to its end less that up
// to its start, so the weights sum to 512 and a pixel inside one source pixel is that pixel.
const fragmentSource = `#version 300 es
precision highp float;
precision highp int;
precision highp usampler2D;
uniform usampler2D indices, colours, encode;
uniform ivec2 box;
out vec4 colour;
const ivec2 source = ivec2(${width}, ${height});
int share(int covered, int m) { return (covered * 512 + m / 2) / m; }
uint weight(int j, int begin, int end, int n, int m) {
  return uint(share(min(end, (j + 1) * n) - begin, m) - share(max(begin, j * n) - begin, m));
}
float srgb(uint v) { return float(texelFetch(encode, ivec2(v & 63u, v >> 6u), 0).r) / 255.0; }
void main() {
  ivec2 at = ivec2(int(gl_FragCoord.x), box.y - 1 - int(gl_FragCoord.y));
  ivec2 begin = at * source, end = begin + source;
  ivec2 first = begin / box, last = (end - 1) / box;
  uvec3 sum = uvec3(0);
  for (int x = first.x; x <= last.x; ++x) {
    uvec3 column = uvec3(0);
    for (int y = first.y; y <= last.y; ++y) {
      uint index = texelFetch(indices, ivec2(x, y), 0).r;
      column += texelFetch(colours, ivec2(index, 0u), 0).rgb *
                weight(y, begin.y, end.y, box.y, source.y);
    }
    sum += ((column + 256u) >> 9u) * weight(x, begin.x, end.x, box.x, source.x);
  }
  sum = (sum + 256u) >> 9u;
  colour = vec4(srgb(sum.r), srgb(sum.g), srgb(sum.b), 1.0);
}`;

// The renderer's own name: Firefox gives it as RENDERER, chromium only through the extension.
function rendererName(gl) {
  const name = String(gl.getParameter(gl.RENDERER));
  if (name !== 'WebKit WebGL') return name;
  const info = gl.getExtension('WEBGL_debug_renderer_info');
  return info ? String(gl.getParameter(info.UNMASKED_RENDERER_WEBGL)) : name;
}

function buildProgram(gl) {
  const program = gl.createProgram();
  for (const [type, text] of [[gl.VERTEX_SHADER, vertexSource],
    [gl.FRAGMENT_SHADER, fragmentSource]]) {
    const shader = gl.createShader(type);
    gl.shaderSource(shader, text);
    gl.compileShader(shader);
    gl.attachShader(program, shader);
  }
  gl.linkProgram(program);
  return gl.getProgramParameter(program, gl.LINK_STATUS) ? program : null;
}

// An integer texture on texture unit `unit`, read texel by texel.
function makeTexture(gl, unit, format, w, h) {
  gl.activeTexture(gl.TEXTURE0 + unit);
  gl.bindTexture(gl.TEXTURE_2D, gl.createTexture());
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
  gl.texStorage2D(gl.TEXTURE_2D, 1, format, w, h);
}

// The canvas the GPU draws the scaled picture on, after `after` and placed as the view places it;
// its context is made at the first ask of `live`. onLost is called when a context that drew is
// lost: the view draws the picture itself from then on.
export class GpuPicture {
  constructor(core, page, after, onLost) {
    Object.assign(this, { core, page, onLost });
    this.canvas = document.createElement('canvas');
    this.canvas.id = 'gpu';
    this.canvas.setAttribute('aria-hidden', 'true');
    this.canvas.hidden = true;
    after.after(this.canvas);
    this.state = 'untried'; // then 'live', or 'none' for good
    this.gl = null;
    this.views = null; // the indices and colours in wasm memory
  }

  // Whether the GPU draws the scaled picture.
  get live() {
    if (this.state === 'untried') this.state = this.setUp() ? 'live' : 'none';
    return this.state === 'live';
  }

  setUp() {
    const test = globalThis.octascopeTest;
    const forced = test?.forceGpu === true;
    const gl = this.canvas.getContext('webgl2', {
      alpha: false, antialias: false, depth: false, stencil: false,
      powerPreference: 'low-power', failIfMajorPerformanceCaveat: !forced,
    });
    if (!gl) return false;
    if (!forced && software.test(rendererName(gl))) {
      gl.getExtension('WEBGL_lose_context')?.loseContext(); // its resources, given back
      return false;
    }
    const program = buildProgram(gl);
    if (!program) return false;
    gl.useProgram(program);
    gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
    makeTexture(gl, 0, gl.R8UI, width, height);
    makeTexture(gl, 1, gl.RGBA16UI, 256, 1);
    makeTexture(gl, 2, gl.R8UI, 64, 64);
    gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, 64, 64, gl.RED_INTEGER, gl.UNSIGNED_BYTE,
      new Uint8Array(this.core.memory.buffer, this.core.web_linear_to_srgb(this.page), 4096));
    ['indices', 'colours', 'encode'].forEach((name, unit) => {
      gl.uniform1i(gl.getUniformLocation(program, name), unit);
    });
    this.box = gl.getUniformLocation(program, 'box');
    this.gl = gl;
    this.canvas.addEventListener('webglcontextlost', () => {
      if (this.lose()) this.onLost();
    });
    if (forced) test.gpu = this;
    return true;
  }

  // No GPU from now on; true if it was drawing.
  lose() {
    const was = this.state === 'live';
    this.state = 'none';
    this.canvas.hidden = true;
    return was;
  }

  // The picture as the show has it now, at the canvas's size; false when the context is lost.
  draw() {
    const { gl, core, page, canvas } = this;
    if (gl.isContextLost()) {
      this.lose();
      return false;
    }
    const memory = core.memory.buffer;
    if (this.views?.indices.buffer !== memory) {
      this.views = {
        indices: new Uint8Array(memory, core.web_indices(page), width * height),
        colours: new Uint16Array(memory, core.web_linear_colours(page), 256 * 4),
      };
    } else {
      core.web_linear_colours(page);
    }
    gl.activeTexture(gl.TEXTURE0);
    gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, width, height, gl.RED_INTEGER, gl.UNSIGNED_BYTE,
      this.views.indices);
    gl.activeTexture(gl.TEXTURE1);
    gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, 256, 1, gl.RGBA_INTEGER, gl.UNSIGNED_SHORT,
      this.views.colours);
    gl.viewport(0, 0, canvas.width, canvas.height);
    gl.uniform2i(this.box, canvas.width, canvas.height);
    gl.drawArrays(gl.TRIANGLES, 0, 3);
    return true;
  }
}
