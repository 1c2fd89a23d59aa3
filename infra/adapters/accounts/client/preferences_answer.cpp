/*
 * Turns one HTTP answer into the event for a preferences command: the request id and account are
 * copied first, then the status picks the reader and the result. A status without a branch leaves
 * the result at the event type's default.
 */
#include "infra/adapters/accounts/client/preferences_answer.h"

#include "infra/adapters/accounts/preference_documents.h"

namespace infra::adapters::accounts {

application::client::AccountPreferencesEvent PreferencesAnswer(const Command& command, const HttpResponse& answer) {
  application::client::AccountPreferencesEvent event;
  event.requestId = command.requestId;
  event.account = command.target;
  const bool write = command.kind == kWriteAccountPreferences;
  try {
    if (answer.status == 200) {
      // The document is read before the result is set, so an unreadable one never comes with a
      // success.
      event.document = ReadPreferencesDocument(answer.body);
      event.result = write ? application::client::kPreferencesWritten : application::client::kPreferencesRead;
    } else if (answer.status == 409 && write) {
      event.document = ReadPreferencesConflict(answer.body);
      event.result = application::client::kPreferencesConflict;
    } else if (answer.status == 404 || answer.status == 405) {
      event.result = application::client::kPreferencesUnsupported;
    }
  } catch (...) {
    // A document that breaks the rules is no answer at all.
    application::client::AccountPreferencesEvent failed;
    // Both failure paths give the caller the same kind of event.
    failed.requestId = command.requestId;
    failed.account = command.target;
    return failed;
  }
  return event;
}

}  // namespace infra::adapters::accounts
