// The yardstick for the show's presenting cost: a window in the show's mode that only presents one
// fixed 640x480 texture, once a display refresh with vsync, until a key or the given seconds.
// With --convert it also converts a frame through the DAC into the texture before each present,
// as the show does. On exit it prints the mean time of one present on stderr.
#include <SDL2/SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "display/adapter.h"
#include "host/rgb.h"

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
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "present-baseline: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Rect desktop{0, 0, 640, 480};
    SDL_GetDisplayBounds(0, &desktop);
    SDL_Window* window = SDL_CreateWindow("Octascope", desktop.x, desktop.y, desktop.w, desktop.h,
                                          SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS);
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
    SDL_Texture* texture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, 640, 480);
    SDL_ShowCursor(SDL_DISABLE);

    auto adapter = std::make_unique<octascope::Adapter>();
    for (size_t i = 0; i < adapter->frame.size(); ++i) adapter->frame[i] = (i * 7 + i / 640) & 15;
    void* pixels;
    int pitch;
    SDL_LockTexture(texture, nullptr, &pixels, &pitch);
    octascope::convert_to_rgba(*adapter, static_cast<uint8_t*>(pixels), pitch);
    SDL_UnlockTexture(texture);

    const auto period = std::chrono::microseconds(16667);
    const Clock::time_point start = Clock::now();
    Clock::time_point last = start;
    Clock::duration busy{};
    long presents = 0;
    for (bool running = true; running;) {
        const Clock::time_point begin = Clock::now();
        if (convert && SDL_LockTexture(texture, nullptr, &pixels, &pitch) == 0) {
            octascope::convert_to_rgba(*adapter, static_cast<uint8_t*>(pixels), pitch);
            SDL_UnlockTexture(texture);
        }
        SDL_RenderClear(renderer);
        const SDL_Rect dest{(desktop.w - 640) / 2, (desktop.h - 480) / 2, 640, 480};
        SDL_RenderCopy(renderer, texture, nullptr, &dest);
        SDL_RenderPresent(renderer);
        const Clock::time_point end = Clock::now();
        busy += end - begin;
        ++presents;
        // As the show does where vsync does not hold the present back.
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
    SDL_RendererInfo info;
    SDL_GetRendererInfo(renderer, &info);
    std::fprintf(stderr, "%ld presents, %.3f ms each (%s)\n", presents,
                 std::chrono::duration<double, std::milli>(busy).count() / presents, info.name);
    SDL_Quit();
    return 0;
}
