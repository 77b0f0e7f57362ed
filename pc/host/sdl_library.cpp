// SDL2's entry points as the window code calls them, each loading SDL2 at
// its first call (library.h): programs link against these, not against
// SDL2, so that only a program that opens a window loads it.
#include <SDL.h>

#include "pc/host/library.h"

namespace {

// One object for the whole file: every forwarder below looks its function up through it, so they
// all share the same library state.
pc::host::Library sdl{{"libSDL2-2.0.so.0", "libSDL2.so", nullptr}, "the window", nullptr};

// F is the full function pointer type and has to be named by the caller, since it cannot be
// deduced from the name.
template <class F>
F entry(const char* name) {
    // The cast checks nothing: an F that differs from the function's real signature compiles and
    // then makes a bad call.
    return reinterpret_cast<F>(pc::host::library_entry(sdl, name));
}

}  // namespace

// The static local is initialised once, at the forwarder's first call, even with several threads;
// later calls go straight through the pointer. For SDL_ShowCursor it looks up "SDL_ShowCursor" as
// int(SDLCALL*)(int toggle), then returns call(toggle). The parentheses around params and args
// keep their commas within one macro argument, and extern "C" gives the symbol the plain name that
// callers using SDL.h link to.
#define SDL_ENTRY(ret, name, params, args)                                   \
    extern "C" ret SDLCALL name params {                                     \
        static const auto call = entry<ret(SDLCALL*) params>(#name);         \
        return call args;                                                    \
    }

// The args of each entry repeat its parameter names in order; two of the same type swapped would
// still compile. A return type that disagrees with SDL.h is a compile error.
SDL_ENTRY(SDL_bool, SDL_SetHint, (const char* name, const char* value), (name, value))
SDL_ENTRY(const char*, SDL_GetError, (void), ())
SDL_ENTRY(void, SDL_QuitSubSystem, (Uint32 flags), (flags))
SDL_ENTRY(void, SDL_Quit, (void), ())
SDL_ENTRY(const char*, SDL_GetCurrentVideoDriver, (void), ())
SDL_ENTRY(void, SDL_DestroyWindow, (SDL_Window * window), (window))
SDL_ENTRY(SDL_Renderer*, SDL_CreateRenderer, (SDL_Window * window, int index, Uint32 flags), (window, index, flags))
SDL_ENTRY(void, SDL_UnlockTexture, (SDL_Texture * texture), (texture))
SDL_ENTRY(void, SDL_ShowWindow, (SDL_Window * window), (window))
SDL_ENTRY(int, SDL_ShowCursor, (int toggle), (toggle))
SDL_ENTRY(void, SDL_SetWindowSize, (SDL_Window * window, int w, int h), (window, w, h))
SDL_ENTRY(int, SDL_SetRenderDrawColor, (SDL_Renderer * renderer, Uint8 r, Uint8 g, Uint8 b, Uint8 a),
          (renderer, r, g, b, a))
SDL_ENTRY(int, SDL_RenderSetLogicalSize, (SDL_Renderer * renderer, int w, int h), (renderer, w, h))
SDL_ENTRY(void, SDL_RenderPresent, (SDL_Renderer * renderer), (renderer))
SDL_ENTRY(int, SDL_RenderCopy,
          (SDL_Renderer * renderer, SDL_Texture* texture, const SDL_Rect* srcrect, const SDL_Rect* dstrect),
          (renderer, texture, srcrect, dstrect))
SDL_ENTRY(int, SDL_RenderClear, (SDL_Renderer * renderer), (renderer))
SDL_ENTRY(int, SDL_PollEvent, (SDL_Event * event), (event))
SDL_ENTRY(int, SDL_LockTexture, (SDL_Texture * texture, const SDL_Rect* rect, void** pixels, int* pitch),
          (texture, rect, pixels, pitch))
SDL_ENTRY(int, SDL_InitSubSystem, (Uint32 flags), (flags))
SDL_ENTRY(void, SDL_HideWindow, (SDL_Window * window), (window))
SDL_ENTRY(int, SDL_GetDisplayUsableBounds, (int displayIndex, SDL_Rect* rect), (displayIndex, rect))
SDL_ENTRY(void, SDL_DestroyTexture, (SDL_Texture * texture), (texture))
SDL_ENTRY(void, SDL_DestroyRenderer, (SDL_Renderer * renderer), (renderer))
SDL_ENTRY(SDL_Window*, SDL_CreateWindow, (const char* title, int x, int y, int w, int h, Uint32 flags),
          (title, x, y, w, h, flags))
SDL_ENTRY(SDL_Texture*, SDL_CreateTexture, (SDL_Renderer * renderer, Uint32 format, int access, int w, int h),
          (renderer, format, access, w, h))
