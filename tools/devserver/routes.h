// The server's endpoints as one route table: each family of endpoints keeps its handlers in one
// file and lists them as rows of (method, path pattern, access, handler). The router checks a
// row's access before its handler runs, so a handler never checks a sign-in itself. A new
// endpoint is one row; a new family is one file with one rows function, declared here and
// listed in routes.cpp.
#pragma once

#include <span>
#include <string_view>

#include <httplib.h>

#include "accounts.h"
#include "reply.h"
#include "state.h"

namespace nolt::devserver {

enum class Method { Get, Post, Put, Patch, Delete };

// Who may call a route. Refusals: 401 when a route that needs a sign-in gets no live session,
// 403 "this needs an admin account" when an admin route gets another account.
enum class Access {
  Public,    // anyone, signed in or not; the handler is given no account
  SignedIn,  // any account with a live session
  Admin,     // an admin account with a live session
};

// A handler: the shared state, the request and the signed-in account (null on public routes)
// in, a reply or a refusal out.
using RouteHandler = Result<Reply> (*)(State&, const httplib::Request&, const Account*);

struct Route {
  Method method;
  // A regular expression over the whole path; its groups are read with pathId.
  std::string_view pattern;
  Access access;
  RouteHandler handler;
};

// "/v1/auth/...": sign-in, sign-out, the signed-in user, invites, password, profile and the
// user's own requests.
std::span<const Route> authRoutes();

// "/v1/admin/users...": listing and creating accounts, issuing their invites, roles, addresses,
// enabling, disabling and deleting.
std::span<const Route> userRoutes();

// "/v1/clients" and "/v1/admin/clients...": the client directory.
std::span<const Route> clientRoutes();

// "/v1/company...", "/v1/admin/company" and its logo: the company record.
std::span<const Route> companyRoutes();

// "/v1/quotations...": pricing, filing, the archive and attached documents; "/v/<id>" and
// "/verify": the verification portal.
std::span<const Route> quotationRoutes();

// "/v1/drafts...": the signed-in user's drafts.
std::span<const Route> draftRoutes();

// "/v1/admin/deletion-requests..." and "/v1/admin/email-change-requests...": the queue of
// account requests and their decisions.
std::span<const Route> requestRoutes();

// "/v1/app/latest" and "/v1/app/changelog": the published release, without signing in.
std::span<const Route> releaseRoutes();

// "/v1/admin/backup/...": downloading the latest database dump and restoring one.
std::span<const Route> backupRoutes();

// Every family's rows and the liveness checks, in the order httplib tries them.
std::span<const std::span<const Route>> routeTable();

// Serves every route of routeTable, plus JSON answers for unknown paths and handler exceptions.
void registerAll(httplib::Server& server, State& state);

}  // namespace nolt::devserver
