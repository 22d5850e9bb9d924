// The scaled picture on a hardware GPU (WebGL2). Each present uploads the 640x480 palette indices
// and the DAC's colours in linear light; a fragment shader averages each device pixel of the box
// by area with the core's rule and integer rounding (host/rgb.cpp: weights in 512ths, columns
// blended down and rounded to 12 bits, then across, encoded through the core's table), so it
// draws what web_fitted draws. The view draws that instead where WebGL2 is missing, the renderer
// is software (chromium's SwiftShader took 32-41 ms a frame), or the context is lost.
// The picture's size is the core's (web_picture_width and _height).
// Test-only switch: `window.octascopeTest = { forceGpu: true }`, set before the page loads, takes
// this path on any renderer and leaves the GpuPicture at `octascopeTest.gpu`.

const software = /SwiftShader|llvmpipe|softpipe|software|Basic Render/i;

// One triangle over the canvas; output pixel i of n covers [i m, (i + 1) m), source pixel j of m
// covers [j n, (j + 1) n), and j weighs the rounded share of the footprint up to its end less that
// up to its start.
const shaders = (width, height) => [`#version 300 es
void main() {
  gl_Position = vec4(float((gl_VertexID & 1) << 2) - 1., float((gl_VertexID & 2) << 1) - 1., 0, 1);
}`, `#version 300 es
precision highp float;
precision highp int;
precision highp usampler2D;
uniform usampler2D indices, colours, encode;
uniform ivec2 box;
out vec4 colour;
const ivec2 m = ivec2(${width}, ${height});
int share(int covered, int m) { return (covered * 512 + m / 2) / m; }
uint weight(int j, int begin, int n, int m) {
  return uint(share(min(begin + m, (j + 1) * n) - begin, m) - share(max(begin, j * n) - begin, m));
}
float srgb(uint v) { return float(texelFetch(encode, ivec2(v & 63u, v >> 6u), 0).r) / 255.; }
void main() {
  ivec2 begin = ivec2(int(gl_FragCoord.x), box.y - 1 - int(gl_FragCoord.y)) * m;
  ivec2 first = begin / box, last = (begin + m - 1) / box;
  uvec3 sum = uvec3(0);
  for (int x = first.x; x <= last.x; ++x) {
    uvec3 column = uvec3(0);
    for (int y = first.y; y <= last.y; ++y) {
      uint index = texelFetch(indices, ivec2(x, y), 0).r;
      column += texelFetch(colours, ivec2(index, 0), 0).rgb * weight(y, begin.y, box.y, m.y);
    }
    sum += (column + 256u >> 9) * weight(x, begin.x, box.x, m.x);
  }
  sum = sum + 256u >> 9;
  colour = vec4(srgb(sum.r), srgb(sum.g), srgb(sum.b), 1);
}`];

// Chromium names the renderer only through the extension, Firefox as RENDERER.
function rendererName(gl) {
  const name = gl.getParameter(gl.RENDERER);
  const info = name === 'WebKit WebGL' && gl.getExtension('WEBGL_debug_renderer_info');
  return String(info ? gl.getParameter(info.UNMASKED_RENDERER_WEBGL) : name);
}

// The canvas after `after` that the GPU draws on, its context made by the first setUpOnce();
// onLost is called when a context that drew is lost.
export class GpuPicture {
  constructor(core, page, after, onLost) {
    Object.assign(this, { core, page, onLost, state: 'untried', views: null });
    this.width = core.web_picture_width();
    this.height = core.web_picture_height();
    this.canvas = document.createElement('canvas');
    this.canvas.id = 'gpu';
    this.canvas.setAttribute('aria-hidden', 'true');
    this.canvas.hidden = true;
    after.after(this.canvas);
  }

  // The GPU draws the picture: set up, and its context not lost.
  get live() {
    return this.state === 'live';
  }

  get tried() {
    return this.state !== 'untried';
  }

  // Makes the context, the first time only (10-15 ms, a software renderer's included); true if
  // the GPU draws.
  setUpOnce() {
    if (this.state === 'untried') this.state = this.setUp() ? 'live' : 'none';
    return this.live;
  }

  setUp() {
    const test = globalThis.octascopeTest;
    const forced = test?.forceGpu === true;
    const gl = this.canvas.getContext('webgl2', { alpha: false, antialias: false, depth: false,
      stencil: false, powerPreference: 'low-power', failIfMajorPerformanceCaveat: !forced });
    if (!gl) return false;
    if (!forced && software.test(rendererName(gl))) {
      gl.getExtension('WEBGL_lose_context')?.loseContext(); // its resources given back
      return false;
    }
    const program = gl.createProgram();
    const sources = shaders(this.width, this.height);
    for (const [i, type] of [gl.VERTEX_SHADER, gl.FRAGMENT_SHADER].entries()) {
      const shader = gl.createShader(type);
      gl.shaderSource(shader, sources[i]);
      gl.compileShader(shader);
      gl.attachShader(program, shader);
    }
    gl.linkProgram(program);
    if (!gl.getProgramParameter(program, gl.LINK_STATUS)) return false;
    gl.useProgram(program);
    gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
    // Integer textures on units 0, 1 and 2, read texel by texel.
    const textures = [[gl.R8UI, this.width, this.height], [gl.RGBA16UI, 256, 1],
      [gl.R8UI, 64, 64]];
    textures.forEach(([format, w, h], unit) => {
      gl.activeTexture(gl.TEXTURE0 + unit);
      gl.bindTexture(gl.TEXTURE_2D, gl.createTexture());
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
      gl.texStorage2D(gl.TEXTURE_2D, 1, format, w, h);
      gl.uniform1i(gl.getUniformLocation(program, ['indices', 'colours', 'encode'][unit]), unit);
    });
    gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, 64, 64, gl.RED_INTEGER, gl.UNSIGNED_BYTE,
      new Uint8Array(this.core.memory.buffer, this.core.web_linear_to_srgb(this.page), 4096));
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
    const { gl, core, page, canvas, width, height } = this;
    if (gl.isContextLost()) {
      this.lose();
      return false;
    }
    const colours = core.web_linear_colours(page);
    if (this.views?.indices.buffer !== core.memory.buffer) {
      this.views = {
        indices: new Uint8Array(core.memory.buffer, core.web_indices(page), width * height),
        colours: new Uint16Array(core.memory.buffer, colours, 256 * 4),
      };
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
