/*
 * Holds the Portuguese texts for the user as shared constants, so one situation reads the same
 * wherever it is reported.
 */
#pragma once
// What the calendar answers the page, in the catalogue's words.
namespace orvane::service::calendar_text {

inline constexpr const char* kNotConfigured =
    "O Google Agenda ainda não foi configurado neste ambiente.";
inline constexpr const char* kNotConnected =
    "Conecte o Google Agenda para abrir seus compromissos.";
inline constexpr const char* kBusy = "O plugin está desconectado ou já está sincronizando.";
inline constexpr const char* kReconnect = "Reconecte o Google Agenda para continuar.";
inline constexpr const char* kFinishFailed =
    "Não foi possível concluir a conexão com o Google Agenda.";
inline constexpr const char* kScopeMissing =
    "Autorize a leitura dos calendários e eventos para conectar o Google Agenda.";
inline constexpr const char* kTooManyCalendars =
    "Há calendários demais para sincronizar nesta conexão.";
inline constexpr const char* kBadSelection = "Seleção de calendários inválida.";
// The number is written out here and enforced by kMaxRangeDays in read.cpp, so the two have to
// change together.
inline constexpr const char* kRangeTooLong = "Escolha um período de até 31 dias.";
// Shared by checks on dates, scope and request bodies, so it does not tell which field was wrong.
inline constexpr const char* kBadRequest = "Pedido da agenda inválido.";
inline constexpr const char* kEventNotFound = "Compromisso não encontrado.";
inline constexpr const char* kParticipantNotFound =
    "Participante não encontrado neste compromisso.";
// Also the answer for an id that belongs to another kind of item; for people that case has
// kNotAPerson.
inline constexpr const char* kMeetingNotFound = "Reunião não encontrada.";
inline constexpr const char* kPersonNotFound = "Pessoa não encontrada.";
inline constexpr const char* kNotAPerson = "Registro não é uma pessoa.";
// A provider that cannot be reached or answers out of its protocol.
inline constexpr const char* kSyncFailed =
    "Não foi possível sincronizar o Google Agenda. Tente novamente.";
// Stored as the event's title, so a new wording reaches an event only when it is stored again.
inline constexpr const char* kUntitled = "(sem título)";

}  // namespace orvane::service::calendar_text
