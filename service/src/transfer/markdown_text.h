/*
 * Pairs the fixed wording of the Markdown export in Portuguese and English. A constant holds both
 * versions of one piece of text, and pick() returns the one asked for. Numbered placeholders have
 * the form format_message() fills; pick() leaves them in place, so filling comes after picking.
 */
#pragma once
// The lines of the Markdown export in the account's language. The Portuguese lines are
// the catalogue's keys; the page translates the same texts with its own table.
#include <string>
#include <string_view>

namespace orvane::service::markdown_text {

// Filled by position, Portuguese first: swapped texts would still compile. The views do not own
// their text, so a Line needs literals or other storage that outlives it.
struct Line {
  std::string_view pt, en;
};

inline constexpr Line kTitle{"# orvane — exportação em Markdown", "# orvane — Markdown export"};
inline constexpr Line kGenerated{
    "Gerado em {0}. O banco Orvane é a fonte oficial; este documento é uma representação "
    "gerada.",
    "Generated on {0}. The Orvane database is the source of truth; this document is a "
    "generated representation."};
inline constexpr Line kInboxHint{"Capturas ainda não processadas.", "Captures not yet processed."};
// Both languages must use the same placeholder numbers, since one argument list then fits either.
// With A1, Call and 2025-03-09 the English text becomes "- A1 — Call | Captured: 2025-03-09";
// leaving out the last argument would leave {2} in the text.
inline constexpr Line kCaptured{"- {0} — {1} | Capturada: {2}", "- {0} — {1} | Captured: {2}"};
inline constexpr Line kNextHint{"Ações próprias disponíveis.", "Own actions available."};
inline constexpr Line kOpen{"## Abertas", "## Open"};
inline constexpr Line kBlocked{"## Bloqueadas", "## Blocked"};
inline constexpr Line kDone{"## Concluídas", "## Completed"};
inline constexpr Line kNone{"Nenhuma.", "None."};
// A fragment with its own leading separator, to follow other text on the same line: P7 gives " |
// project P7".
inline constexpr Line kInProject{" | projeto {0}", " | project {0}"};
inline constexpr Line kDependsOn{"- [ ] {0} — {1} | depende de {2}",
                                 "- [ ] {0} — {1} | depends on {2}"};
inline constexpr Line kCompleted{"- [x] {0} — {1} | Concluída: {2}",
                                 "- [x] {0} — {1} | Completed: {2}"};
inline constexpr Line kWaitingHint{"Entregas de terceiros em acompanhamento.",
                                   "Deliveries from others being followed up."};
// The header row only. Markdown needs a delimiter row below it, and data rows must keep these six
// columns in this order for both languages.
inline constexpr Line kWaitingTable{"| ID | Quem | Entrega esperada | Since | Follow-up | Prazo |",
                                    "| ID | Who | Expected delivery | Since | Follow-up | Due |"};
inline constexpr Line kResolved{"## Resolvidos", "## Resolved"};
inline constexpr Line kResolvedTable{"| ID | Resolvido em | Resultado |",
                                     "| ID | Resolved on | Outcome |"};
inline constexpr Line kSomedayHint{"Possibilidades sem compromisso atual.",
                                   "Possibilities with no current commitment."};
inline constexpr Line kGoalsHint{"Resultados maiores que orientam as prioridades.",
                                 "Larger outcomes that guide priorities."};
inline constexpr Line kEvidence{"- Evidência de sucesso: {0}", "- Evidence of success: {0}"};
inline constexpr Line kReviewOn{"- Rever em: {0}", "- Review on: {0}"};
inline constexpr Line kGoalProjects{"Projetos associados:", "Associated projects:"};
inline constexpr Line kProjects{"# Projetos", "# Projects"};
inline constexpr Line kOutcome{"- Resultado esperado: {0}", "- Expected outcome: {0}"};
inline constexpr Line kDefinitionOfDone{"- Definição de pronto: {0}", "- Definition of done: {0}"};
inline constexpr Line kActions{"Ações:", "Actions:"};
inline constexpr Line kNoNext{"- (sem next)", "- (no next action)"};
inline constexpr Line kPeople{"# Pessoas", "# People"};
inline constexpr Line kWaitingFrom{"Esperando dela:", "Waiting on them:"};
inline constexpr Line kCommitted{"Compromissos com ela:", "Commitments to them:"};
inline constexpr Line kAgenda{"Pauta:", "Agenda:"};
inline constexpr Line kReviews{"# Revisões", "# Reviews"};
inline constexpr Line kReferences{"# Referências", "# References"};
inline constexpr Line kRelations{"# Relações", "# Links"};
inline constexpr Line kRelationsTable{"| De | Relação | Para |", "| From | Link | To |"};

// The result views the text, not the Line. format_message() takes a std::string, so the view needs
// an explicit conversion first.
inline std::string_view pick(const Line& line, bool portuguese) {
  return portuguese ? line.pt : line.en;
}

}  // namespace orvane::service::markdown_text
