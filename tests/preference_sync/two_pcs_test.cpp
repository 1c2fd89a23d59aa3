// Two PCs of one player meet through the account service stand-in and end
// with the same synchronised settings in both settings files.

#include <cstdio>
#include <fstream>

#include "tests/preference_sync/sync_pc.h"

namespace {

using namespace zm_sync_test;

// Changes pass between the two PCs only when Settle runs, so the order of the Settle calls decides
// which PC writes first and which one meets a conflict.
class PreferenceSyncTwoPcs : public SyncTest {};

TEST_F(PreferenceSyncTwoPcs, ConvergeThroughConflictAndRestart) {
    auto pc1 = Pc("PC 1");
    pc1->ctx().menu.nickname = "Rin";
    pc1->SignIn();
    pc1->Settle();
    ASSERT_EQ(pc1->sync().status, Status::InSync) << "the empty account takes this PC's settings";
    pc1->Change([](SettingsUiState& ui) { ui.volumes.master = 0.8f; });
    pc1->Settle();
    EXPECT_EQ(pc1->sync().status, Status::InSync);
    // The first sign-in stored revision 1 on the empty account, so this write names 1 as its base
    // and makes revision 2.
    EXPECT_EQ(LastWrite()["baseRevision"], 1) << "the change is written on the agreed revision";

    // PC 2 has its own values and its own window and nickname.
    auto pc2 = Pc("PC 2");
    pc2->display.width = 1600;
    pc2->display.height = 900;
    pc2->ctx().menu.nickname = "Kim";
    // Changed before signing in, so PC 2 meets the account with 0.3 of its own against the stored
    // 0.8.
    pc2->Change([](SettingsUiState& ui) { ui.volumes.master = 0.3f; });
    pc2->SignIn();
    pc2->Settle();
    EXPECT_EQ(pc2->sync().status, Status::Applied);
    EXPECT_FLOAT_EQ(pc2->Settings().master_volume, 0.8f) << "the account's value over this PC's";
    EXPECT_EQ(pc2->audio.volumes.back().master, 0.8f);
    const auto backup = pc2->config() / "preferences-sync" / (std::string(kStandInPlayerId) + ".before-sync.json");
    ASSERT_TRUE(std::filesystem::exists(backup)) << "PC 2's own settings are kept once";
    const auto kept = nlohmann::json::parse(std::ifstream(backup));
    // This compares with the double 0.3, not 0.3f: extraction shortens a float to six significant
    // digits, which makes the exact match possible.
    EXPECT_EQ(kept["master_volume"], 0.3);

    // Both change another setting on revision 2; PC 1 lands first.
    pc1->Change([](SettingsUiState& ui) { ApplyClientLanguage(ui, "fr"); });
    // PC 1 settles before PC 2 changes anything, making revision 3 while PC 2 still stands on 2.
    // Settling PC 2 earlier would leave no conflict to test.
    pc1->Settle();
    EXPECT_EQ(pc1->sync().status, Status::InSync);
    pc2->Change([](SettingsUiState& ui) { ui.mouseSensitivity = 12.0f; });
    pc2->Settle();
    EXPECT_EQ(pc2->sync().status, Status::InSync);
    const nlohmann::json merged = LastWrite();
    EXPECT_EQ(merged["baseRevision"], 3) << "PC 2's conflicting write goes again on the current revision";
    EXPECT_EQ(merged["settings"]["language"], "fr");
    EXPECT_EQ(merged["settings"]["mouse_sensitivity"], 12.0);
    EXPECT_EQ(pc2->Settings().language, "fr") << "PC 1's change reached PC 2 through the conflict";

    // PC 1 starts again and finds PC 2's change.
    pc1->Start();
    // PC 2's merged write made revision 4 and PC 1 last agreed on 3, so this sign-in ends in
    // Applied rather than InSync.
    pc1->SignIn();
    pc1->Settle();
    EXPECT_EQ(pc1->sync().status, Status::Applied);
    EXPECT_FLOAT_EQ(pc1->Settings().mouse_sensitivity, 12.0f);

    // The next start of either finds nothing left to do.
    for (SyncPc* pc : {pc1.get(), pc2.get()}) {
        pc->Start();
        pc->SignIn();
        pc->Settle();
        EXPECT_EQ(pc->sync().status, Status::InSync);
        std::printf("%s (last: %s)\n", pc->StatusLine().c_str(), PreferencesSyncStatusText(pc->sync().status));
    }

    const ClientSettings first = pc1->FileSettings();
    const ClientSettings second = pc2->FileSettings();
    // The whole records differ in window size and nickname, so only the extracted preferences can
    // be compared for equality.
    EXPECT_EQ(ExtractPreferences(first), ExtractPreferences(second));
    EXPECT_FLOAT_EQ(first.master_volume, 0.8f);
    EXPECT_EQ(first.language, "fr");
    EXPECT_FLOAT_EQ(first.mouse_sensitivity, 12.0f);
    EXPECT_EQ(first.window_width, 1280);
    EXPECT_EQ(second.window_width, 1600);
    EXPECT_EQ(first.nickname, "Rin");
    EXPECT_EQ(second.nickname, "Kim");
    EXPECT_EQ(first.preferences_owner, kStandInPlayerId);
    EXPECT_EQ(second.preferences_owner, kStandInPlayerId);
    // Puts the language back to "en" only after both files have been read, so it has no part in
    // the checks above.
    ApplyClientLanguage(pc1->ctx().settingsUi, "en");
}

}  // namespace
