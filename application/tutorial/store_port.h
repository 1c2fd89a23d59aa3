#pragma once

// Where the tutorial scenario and the player's progress are kept.

#include <string>

#include "application/tutorial/definition.h"
#include "application/tutorial/progress.h"

namespace application::tutorial {

class StorePort {
public:
    virtual ~StorePort() = default;
    // Reads and checks the scenario. On failure `out` is untouched and
    // `error` says why.
    virtual bool LoadDefinition(Definition& out, std::string& error) const = 0;
    // Any problem with the stored progress reads as no progress.
    virtual Progress LoadProgress() const = 0;
    // False when the record is out of range or could not be written; the
    // stored progress is then unchanged.
    virtual bool SaveProgress(const Progress& progress) const = 0;
};

}  // namespace application::tutorial
