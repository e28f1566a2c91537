#pragma once
// Secrets out of texts that people see or keep: traces, messages, logs.

#include <string>
#include <string_view>

#include "vrex/Export.h"

namespace vrex::data {

/// Whether a header of this name carries credentials: "GatewayApiAuthentication",
/// "Authorization", "Proxy-Authorization", in any case.
VREX_EXPORT bool CarriesCredentials(std::string_view headerName);

/// `text` with the password of every URL in it ("http://user:pass@host")
/// shown as "***".
VREX_EXPORT std::string MaskUrlPasswords(std::string_view text);

/// `text` (header lines or any message) with URL passwords masked, the
/// values of the headers that carry credentials ("GatewayApiAuthentication",
/// "Authorization", "Proxy-Authorization", names in any case) shown as "***",
/// and every occurrence of `secret`, when it is not empty, as "***" too: a
/// server or proxy may echo a token back in a header of its own.
VREX_EXPORT std::string MaskSecrets(std::string_view text, std::string_view secret = {});

}  // namespace vrex::data
