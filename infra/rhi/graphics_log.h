// "graphics.log" in the per-user folder: a plain record of the GPU, driver,
// graphics API and window the client started with, rewritten once per run,
// with a presentation snapshot appended whenever the presentation changes.
// Writing it never affects the game: every file error is silent.
#pragma once

#include <filesystem>

namespace infra::render_internal {

std::filesystem::path GraphicsDiagnosticPath();

// Writes the start-up record; true when the GPU is a software rasteriser.
bool RecordGraphicsStartup(int requestedWidth, int requestedHeight);
void RecordGraphicsPresentation(const char *label, bool crtEnabled);
void RecordStaticMenuFallback();

// Whether a renderer text names a software rasteriser, in any letter case.
bool IsSoftwareRendererName(const char *renderer);

}  // namespace infra::render_internal

namespace infra {

// A line the player should find without a console (a per-user file that
// could not be read), appended to "graphics.log"; one that comes before the
// start-up record, which rewrites the file, is written just after it.
void NoteInGraphicsLog(const char *line);

// One of the client's log lines that the terminal does not show (below the
// level it was asked for), appended to "graphics.log"; the ones before the
// start-up record are written just after it.
void TraceInGraphicsLog(const char *line);

}  // namespace infra
