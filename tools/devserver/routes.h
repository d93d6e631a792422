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

// "/v1/admin/users...": listing and creating accounts, issuing their invites, roles, addresses,
// enabling, disabling and deleting.
void registerUsers(httplib::Server& server, State& state);

// "/v1/clients" and "/v1/admin/clients...": the client directory.
void registerClients(httplib::Server& server, State& state);

// "/v1/company...", "/v1/admin/company" and its logo: the company record.
void registerCompany(httplib::Server& server, State& state);

// "/v1/quotations...": pricing, filing, the archive and attached documents; "/v/<id>" and
// "/verify": the verification portal.
void registerQuotations(httplib::Server& server, State& state);

// "/v1/drafts...": the signed-in user's drafts.
void registerDrafts(httplib::Server& server, State& state);

// "/v1/admin/deletion-requests..." and "/v1/admin/email-change-requests...": the queues of
// account requests and their decisions.
void registerRequests(httplib::Server& server, State& state);

// "/v1/app/latest" and "/v1/app/changelog": the published release, without signing in.
void registerRelease(httplib::Server& server, State& state);

// "/v1/admin/backup/...": downloading the latest database dump and restoring one.
void registerBackup(httplib::Server& server, State& state);

// Every family above, plus JSON answers for unknown paths and handler exceptions.
void registerAll(httplib::Server& server, State& state);

}  // namespace nolt::devserver
