#pragma once
// Turns a page-supplied service path into the absolute URL the proxy requests.

#include <expected>
#include <string>
#include <string_view>

#include "api/service_origin.h"

namespace orvane::host {

// Resolves a path-absolute reference ("/a/../b?q") against an http(s) origin the way a browser
// resolves a relative reference: dot segments (also "%2e" forms) removed, "\" read as "/",
// characters a URL may not hold percent-encoded, existing escapes kept as they are.
// Answers the path and query of the result ("/b?q"); any fragment is dropped.
std::string resolve_path_reference(std::string_view reference);

// The checks of an API path, then the absolute URL, or the message the page sees.
std::expected<std::string, std::string> request_url(const ServiceOrigin& origin,
                                                    std::string_view path);

}  // namespace orvane::host
