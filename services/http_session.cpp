// The session's two kinds, made once: its reading and its writing read
// best apart, and the server needs only the class.

#include "services/http_session.h"

#include "services/http_session_read.h"
#include "services/http_session_write.h"

namespace services::sessions {

template class Session<PlainStream>;
template class Session<TlsStream>;

}  // namespace services::sessions
