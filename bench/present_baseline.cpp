// The yardstick for the show's presenting cost and its start and exit: a window in the show's mode
// (borderless, covering the desktop, full-screen where a window manager runs) that presents one
// fixed picture through its own surface once a display refresh, until a key or the given seconds.
// With --convert it also looks the frame up in the DAC and scales it into the surface before each
// present, as the show does. On exit it prints the mean time of one present on stderr.
#include <SDL2/SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "display/adapter.h"
#include "picture/fit.h"
#include "picture/rgb.h"

int main(int argc, char** argv) {
    using Clock = std::chrono::steady_clock;
    bool convert = false;
    double seconds = 1e9;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--convert") == 0) {
            convert = true;
        } else if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: present-baseline [--convert] [--seconds T]\n");
            return 2;
        }
    }
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "present-baseline: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Rect desktop{0, 0, 640, 480};
    SDL_GetDisplayBounds(0, &desktop);
    SDL_Window* window = SDL_CreateWindow("Octascope", desktop.x, desktop.y, desktop.w, desktop.h,
                                          SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS);
    SDL_ShowCursor(SDL_DISABLE);

    auto adapter = std::make_unique<octascope::Adapter>();
    for (size_t i = 0; i < adapter->frame.size(); ++i) adapter->frame[i] = (i * 7 + i / 640) & 15;
    for (int i = 0; i < octascope::dac_bytes; ++i) adapter->dac[static_cast<size_t>(i)] = i & 63;
    auto table = std::make_unique<octascope::ColourTable>();
    octascope::ScaleMaps maps;
    SDL_Surface* fitted = nullptr;
    octascope::FitRect fit{};

    const auto period = std::chrono::microseconds(16667);
    const Clock::time_point start = Clock::now();
    Clock::time_point last = start;
    Clock::duration busy{};
    long presents = 0;
    for (bool running = true; running;) {
        const Clock::time_point begin = Clock::now();
        SDL_Surface* surface = SDL_GetWindowSurface(window);
        if (surface == nullptr) break;
        const bool refit = surface != fitted;
        if (refit) {
            fitted = surface;
            fit = octascope::fit_picture(surface->w, surface->h);
            maps = octascope::ScaleMaps(fit.w, fit.h);
            SDL_FillRect(surface, nullptr, 0);
        }
        if ((refit || convert) && SDL_LockSurface(surface) == 0) {
            const SDL_PixelFormat* f = surface->format;
            octascope::build_colour_table(*adapter, {f->Rmask, f->Gmask, f->Bmask, f->Amask, false},
                                          *table);
            octascope::scale_picture(
                *adapter, *table, maps,
                static_cast<uint8_t*>(surface->pixels) + fit.y * surface->pitch + fit.x * 4,
                surface->pitch);
            SDL_UnlockSurface(surface);
        }
        const SDL_Rect picture{fit.x, fit.y, fit.w, fit.h};
        if (refit) {
            SDL_UpdateWindowSurface(window);
        } else {
            SDL_UpdateWindowSurfaceRects(window, &picture, 1);
        }
        const Clock::time_point end = Clock::now();
        busy += end - begin;
        ++presents;
        // As the show does, with no vsync to hold the present back.
        if (end < last + period - period / 4) {
            std::this_thread::sleep_until(last + period);
            last += period;
        } else {
            last = end;
        }
        for (SDL_Event e; SDL_PollEvent(&e);) {
            if (e.type == SDL_KEYDOWN || e.type == SDL_QUIT) running = false;
        }
        if (std::chrono::duration<double>(Clock::now() - start).count() > seconds) running = false;
    }
    std::fprintf(stderr, "%ld presents, %.3f ms each\n", presents,
                 std::chrono::duration<double, std::milli>(busy).count() / presents);
    SDL_Quit();
    return 0;
}
