#pragma once

// Every part that stood in here is built; the handlers that include this
// header reach them through it.

#include "application/server/managed_worker.h"
#include "application/server/session_commands.h"
