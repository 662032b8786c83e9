#pragma once
// Why the transport refuses a request before any route sees it, in the words the page
// shows: the status and the message of the JSON error answer.
#include <string>

#include "http/server/expected.h"

namespace orvane::service::http {

struct Refusal {
  int status = 400;
  std::string message;
};

inline auto refuse(int status, std::string message) {
  return unexpected(Refusal{status, std::move(message)});
}

namespace messages {
inline constexpr const char* kMalformed = "Requisição malformada.";
inline constexpr const char* kTooLarge = "Requisição muito grande.";
inline constexpr const char* kTargetTooLong = "Endereço da requisição muito longo.";
inline constexpr const char* kHeadersTooLarge = "Cabeçalhos da requisição muito grandes.";
inline constexpr const char* kHostRefused = "Host da requisição não permitido.";
inline constexpr const char* kNotFound = "Rota não encontrada.";
inline constexpr const char* kMethodNotAllowed = "Método não permitido.";
inline constexpr const char* kInternal = "Erro interno.";
inline constexpr const char* kTooManyConnections = "Conexões demais a partir deste endereço.";
inline constexpr const char* kInvalidJson = "JSON inválido.";
inline constexpr const char* kJsonNotObject = "Corpo JSON inválido.";
inline constexpr const char* kJsonTooDeep = "JSON aninhado demais.";
}  // namespace messages

}  // namespace orvane::service::http
