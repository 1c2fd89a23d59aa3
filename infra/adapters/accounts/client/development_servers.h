#pragma once

namespace infra::adapters::accounts {

// "The development server list is unavailable." in the player's language.
const char* DevelopmentServersUnavailable();

}  // namespace infra::adapters::accounts
