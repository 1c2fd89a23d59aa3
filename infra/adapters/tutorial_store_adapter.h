#pragma once

// The tutorial scenario (".zmtutorial", text) and the player's progress
// ("tutorial.progress", one line of text) on disk.

#include <filesystem>
#include <string>

#include "application/tutorial/store_port.h"

namespace infra::adapters {

class TutorialStoreAdapter final : public application::tutorial::StorePort {
public:
    // An empty progress path means "tutorial.progress" in the per-user folder.
    TutorialStoreAdapter(std::filesystem::path scenarioPath, std::filesystem::path progressPath);
    ~TutorialStoreAdapter() override = default;

    bool LoadDefinition(application::tutorial::Definition& out, std::string& error) const override;
    application::tutorial::Progress LoadProgress() const override;
    bool SaveProgress(const application::tutorial::Progress& progress) const override;

    const std::filesystem::path& ProgressPath() const { return progressPath_; }

private:
    std::filesystem::path scenarioPath_;
    std::filesystem::path progressPath_;
};

}  // namespace infra::adapters
