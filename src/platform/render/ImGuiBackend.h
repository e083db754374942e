// Dear ImGui's SDL2 and OpenGL3 backends, declared as Debian's libimgui.a (1.86) defines them.
// Their own headers include "imgui.h" by a bare name that only resolves with /usr/include/imgui
// on the include path, which our build does not add; these are the same declarations.
#pragma once

#include <imgui/imgui.h>

struct SDL_Window;
typedef union SDL_Event SDL_Event;

bool ImGui_ImplSDL2_InitForOpenGL(SDL_Window* window, void* sdl_gl_context);
void ImGui_ImplSDL2_Shutdown();
void ImGui_ImplSDL2_NewFrame();
bool ImGui_ImplSDL2_ProcessEvent(const SDL_Event* event);

// The OpenGL3 backend loads its GL entry points with its own private loader (imgl3w, symbols
// prefixed "imgl3w"), so it lives beside libepoxy without clashing.
bool ImGui_ImplOpenGL3_Init(const char* glsl_version);
void ImGui_ImplOpenGL3_Shutdown();
void ImGui_ImplOpenGL3_NewFrame();
void ImGui_ImplOpenGL3_RenderDrawData(ImDrawData* draw_data);
