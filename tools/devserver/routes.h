// The families of endpoints; each adds its handlers to the server. A new family is one file
// with one register function, declared here and called from registerAll.
#pragma once

#include <httplib.h>

#include "reply.h"
#include "state.h"

namespace nolt::devserver {

// A handler of one family: the shared state and the request in, a reply or a refusal out.
using StateHandler = Result<Reply> (*)(State&, const httplib::Request&);

// Adapts a StateHandler for httplib (see route in reply.h).
httplib::Server::Handler handle(State& state, StateHandler fn);

// "/v1/auth/...": sign-in, sign-out, the signed-in user, invites, password, profile and the
// user's own requests.
void registerAuth(httplib::Server& server, State& state);

// "/v1/admin/users...": creating accounts, issuing their invites, enabling and disabling.
void registerUsers(httplib::Server& server, State& state);

// Every family above, plus JSON answers for unknown paths and handler exceptions.
void registerAll(httplib::Server& server, State& state);

}  // namespace nolt::devserver
