// The picture on the page: the 640x480 canvas the core's picture is put on, and its box in the
// stage, in whole device pixels, as every host of the show fits it. At a whole factor the canvas
// itself is enlarged, each pixel a block; at any other size a canvas of the box's own device
// pixels lies over it, which the core fills with the picture scaled by area, or, where there is a
// GPU, a canvas the GPU draws it on (gl_view.js). Each present draws the one picture that is seen,
// from the show's one presentation, which the core moves on at every present whatever the fit.
// Whether there is a GPU is found once the first scaled picture is on the screen: making a WebGL
// context takes 10-15 ms, which that picture (a still's, say) need not wait for; until then the
// core scales, to the same pixels.
import { GpuPicture } from './gl_view.js';

export class View {
  constructor(core, page, canvas, stage) {
    this.core = core;
    this.page = page;
    this.canvas = canvas;
    this.stage = stage;
    this.context = canvas.getContext('2d', { alpha: false });
    this.width = core.web_picture_width();
    this.height = core.web_picture_height();
    this.image = null; // the RGBA picture in wasm memory, as ImageData
    this.fitted = document.createElement('canvas');
    this.fitted.id = 'fitted';
    this.fitted.setAttribute('aria-hidden', 'true');
    this.fitted.hidden = true;
    canvas.after(this.fitted);
    this.fittedContext = this.fitted.getContext('2d', { alpha: false });
    this.fittedImage = null;
    this.whole = true; // the last fit is a whole factor
    this.drawing = false; // a long still is being drawn
    this.presented = false; // there is a picture to scale
    this.settleUntil = 0; // presents go on until then (ms), for a gentle picture to reach a still
    this.settling = false;
    this.gentle = false; // the gentle presentation is on (setGentle)
    this.box = null; // the stage's size in device pixels at the last layout, and the pixel ratio
    this.gpuAsked = false; // the GPU is to be tried after the next paint
    this.gpu = new GpuPicture(core, page, this.fitted, () => {
      this.showFitted();
      if (this.scaled && this.presented) this.drawFitted();
    });
  }

  // The show has stopped changing (a still, the end) and nothing else presents at every
  // animation frame: with the gentle presentation its picture is still fading, so it is
  // presented on for `seconds`, to the still itself.
  settle(seconds) {
    this.settleUntil = performance.now() + seconds * 1000;
    if (this.settling) return;
    this.settling = true;
    const step = (now) => {
      this.present(now);
      if (now <= this.settleUntil) requestAnimationFrame(step);
      else this.settling = false;
    };
    requestAnimationFrame(step);
  }

  get scaled() {
    return !this.whole && !this.drawing;
  }

  // The GPU draws the scaled picture where it can.
  get onGpu() {
    return !this.gentle && this.gpu.live;
  }

  // The picture as presented at `now` (ms on the page's clock): scaled over the canvas, or on the
  // canvas itself, enlarged by the browser.
  present(now = performance.now()) {
    this.presented = true;
    if (this.scaled) this.drawFitted(now);
    else this.drawCanvas(now);
  }

  // The picture on the 640x480 canvas, as a whole factor shows it.
  drawCanvas(now = performance.now()) {
    this.context.putImageData(this.picture(now), 0, 0);
  }

  // The 640x480 picture as presented at `now`, as ImageData over wasm memory (valid until the
  // next present).
  picture(now = performance.now()) {
    const { core } = this;
    const pixels = core.web_present(this.page, now / 1000);
    if (!this.image || this.image.data.buffer !== core.memory.buffer ||
        this.image.data.byteOffset !== pixels) {
      this.image = new ImageData(new Uint8ClampedArray(core.memory.buffer, pixels,
        this.width * this.height * 4), this.width, this.height);
    }
    return this.image;
  }

  // The gentle presentation blends moments of the show, which only the core draws.
  setGentle(on) {
    this.gentle = on;
    this.showFitted();
    if (this.presented) this.present();
  }

  // While a long still is drawn, its progress shows on the canvas, enlarged by the browser, which
  // saves the scaling and a second picture at every step (about 4 ms each); the still itself is
  // scaled.
  setDrawing(on) {
    this.drawing = on;
    this.showFitted();
  }

  showFitted() {
    const gpu = this.scaled && this.onGpu;
    this.fitted.hidden = !this.scaled || gpu;
    this.gpu.canvas.hidden = !gpu;
  }

  drawFitted(now = performance.now()) {
    if (!this.gpu.tried) this.tryGpuSoon();
    if (this.onGpu) {
      if (this.gpu.draw()) {
        this.core.web_advance(this.page, now / 1000); // the presentation goes on all the same
        return;
      }
      this.showFitted(); // the context is lost: the picture is drawn here from now on
    }
    const { core, fitted } = this;
    const pixels = core.web_fitted(this.page, now / 1000);
    if (pixels === 0) return;
    const image = this.fittedImage;
    if (!image || image.data.buffer !== core.memory.buffer || image.data.byteOffset !== pixels ||
        image.width !== fitted.width || image.height !== fitted.height) {
      this.fittedImage = new ImageData(new Uint8ClampedArray(core.memory.buffer, pixels,
        fitted.width * fitted.height * 4), fitted.width, fitted.height);
    }
    this.fittedContext.putImageData(this.fittedImage, 0, 0);
  }

  // The GPU tried in a task after the next paint; where it draws, the picture is drawn there from
  // then on, and the core's picture cleared, so that nothing older shows should the GPU go.
  tryGpuSoon() {
    if (this.gpuAsked) return;
    this.gpuAsked = true;
    requestAnimationFrame(() => setTimeout(() => {
      if (!this.gpu.setUpOnce() || !this.onGpu) return;
      if (this.scaled && this.presented) this.drawFitted();
      this.showFitted();
      this.fittedContext.clearRect(0, 0, this.fitted.width, this.fitted.height);
    }));
  }

  // The box for the stage's size now; nothing to do when that size is the last one's. The picture
  // is presented in it at once, unless the caller presents next (`present: false`).
  layout({ present = true } = {}) {
    const ratio = window.devicePixelRatio || 1;
    // The stage's size in device pixels: from its exact box, as its CSS size may be fractional.
    const rect = this.stage.getBoundingClientRect();
    const box = [Math.round(rect.width * ratio), Math.round(rect.height * ratio), ratio];
    if (this.box?.every((v, i) => v === box[i])) return;
    this.box = box;
    // The fit first: making room for a new size can grow the module's memory.
    const at = this.core.web_fit(this.page, box[0], box[1]);
    const [x, y, w, h, factor] = new Int32Array(this.core.memory.buffer, at, 5);
    for (const shown of [this.canvas, this.fitted, this.gpu.canvas]) {
      shown.style.left = `${x / ratio}px`;
      shown.style.top = `${y / ratio}px`;
      shown.style.width = `${w / ratio}px`;
      shown.style.height = `${h / ratio}px`;
    }
    this.whole = factor !== 0;
    for (const scaled of [this.fitted, this.gpu.canvas]) {
      if (!this.whole && (scaled.width !== w || scaled.height !== h)) {
        scaled.width = w;
        scaled.height = h;
      }
    }
    this.showFitted();
    // The picture now seen, at once; before the first picture there is none: what starts the
    // page presents one.
    if (present && this.presented) this.present();
  }
}
