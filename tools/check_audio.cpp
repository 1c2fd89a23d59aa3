// The audio self test on its own, with the output and exit code the client's
// "--check-audio" gives: plays six cues and says whether sound works. Run
// from the repository root (or a client folder) so the sounds are found.
#include "infra/audio/sound/gameplay_audio.h"

int main() { return infra::CheckGameplayAudio(); }
