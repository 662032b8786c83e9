// The suggestion engine over real sentences in both languages, and the date words it
// shares with the date boxes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "captures/suggest.h"
#include "util/natural_date.h"

using namespace orvane::service;

namespace {

// Wednesday.
constexpr const char* kToday = "2025-03-12";

// The entries are picked to collide. P-marcos-r and P-marcos-t share a first name, so a sentence
// with only that name must give no person, while the one with the surname gives P-marcos-r.
// P-rosa's first name is also a colour: "tinta rosa" must not match, yet "falar com rosa" must,
// even in lower case. P-zoe and P-joao carry accents that some sentences leave out.
const std::vector<suggest_text::Person> kPeople = {
    {"P-ana", "Ana Souza"},           {"P-bob", "Bob Miller"},           {"P-joao", "João Pereira"},
    {"P-marcos-r", "Marcos Ribeiro"}, {"P-marcos-t", "Marcos Teixeira"}, {"P-zoe", "Zoë Müller"},
    {"P-mariana", "Mariana Costa"},   {"P-rosa", "Rosa Lima"},
};

// One sentence and the complete suggestion expected for it. Due dates are counted from kToday, a
// Wednesday, so moving that day means working out the expected dates again.
struct Case {
  // The locale settles the order of numeric dates as well as the language: "3/4" in a pt-BR row is
  // 3 April, and "4/1" in an en row is 1 April.
  const char* locale;
  const char* text;
  // A shared meal or call is a meeting only when the sentence places it in time: "Lunch with Bob"
  // stays an action, while the dinner on Saturday at 8pm is a meeting. Arranging one, as in
  // "Schedule a meeting", is an action too.
  const char* type;
  // The title is the text without the date words that were used and without a someday opener. A
  // clock time stays, since the due date holds no hour. When the start is cut off, the new first
  // letter is raised: "Talvez aprender piano" gives "Aprender piano". An untouched text keeps its
  // lower case.
  const char* title;
  const char* due;     // "" for none
  const char* person;  // "" for none
};

// Many rows come in near pairs that fix where a rule stops. A capitalised day inside a name is no
// date, so "Bar Domingo para sexta" is due on the 14th, a Friday, and keeps Domingo in its title.
// "1/2 kg" and "24/7" look like dates but give none, "segunda versão" is an ordinal, and "Ontem"
// lies in the past and sets no due date. When changing a rule, add both the sentence it should
// catch and the closest one it should leave alone.
const Case kCases[] = {
    // Portuguese.
    {"pt-BR", "Ligar para o contador amanhã", "action", "Ligar para o contador", "2025-03-13", ""},
    {"pt-BR", "Enviar proposta até sexta", "action", "Enviar proposta", "2025-03-14", ""},
    {"pt-BR", "Aguardando a Ana enviar o contrato", "waiting", "Aguardando a Ana enviar o contrato",
     "", "P-ana"},
    {"pt-BR", "Ana ficou de mandar os números até sexta-feira", "waiting",
     "Ana ficou de mandar os números", "2025-03-14", "P-ana"},
    {"pt-BR", "Falar com João sobre o orçamento", "agenda", "Falar com João sobre o orçamento", "",
     "P-joao"},
    {"pt-BR", "Perguntar à Zoe sobre a viagem", "agenda", "Perguntar à Zoe sobre a viagem", "",
     "P-zoe"},
    {"pt-BR", "Reunião com Bob sexta às 15h", "meeting", "Reunião com Bob às 15h", "2025-03-14",
     "P-bob"},
    {"pt-BR", "Talvez aprender piano", "someday", "Aprender piano", "", ""},
    {"pt-BR", "Algum dia conhecer o Japão", "someday", "Conhecer o Japão", "", ""},
    {"pt-BR", "Aprender italiano algum dia", "someday", "Aprender italiano", "", ""},
    {"pt-BR", "Quem sabe um dia fazer um mochilão", "someday", "Fazer um mochilão", "", ""},
    {"pt-BR", "https://example.com/artigo-sobre-gtd", "reference",
     "https://example.com/artigo-sobre-gtd", "", ""},
    {"pt-BR", "Planejar a festa de aniversário da Ana", "project",
     "Planejar a festa de aniversário da Ana", "", "P-ana"},
    {"pt-BR", "Implantar o novo sistema de estoque", "project",
     "Implantar o novo sistema de estoque", "", ""},
    {"pt-BR", "Pagar o IPVA em 2 semanas", "action", "Pagar o IPVA", "2025-03-26", ""},
    {"pt-BR", "Renovar passaporte 3/4", "action", "Renovar passaporte", "2025-04-03", ""},
    {"pt-BR", "Pagar aluguel dia 5/4", "action", "Pagar aluguel", "2025-04-05", ""},
    {"pt-BR", "Comprar presente para a Ana na próxima sexta", "action",
     "Comprar presente para a Ana", "2025-03-14", "P-ana"},
    {"pt-BR", "Reunião com a Sexta Feira Produções amanhã às 10h", "meeting",
     "Reunião com a Sexta Feira Produções às 10h", "2025-03-13", ""},
    {"pt-BR", "Pedir orçamento à Maio Cafés", "action", "Pedir orçamento à Maio Cafés", "", ""},
    {"pt-BR", "Enviar roteiro para a Amanhã Filmes", "action",
     "Enviar roteiro para a Amanhã Filmes", "", ""},
    {"pt-BR", "Reservar mesa no Bar Domingo para sexta", "action", "Reservar mesa no Bar Domingo",
     "2025-03-14", ""},
    {"pt-BR", "Visitar a Quinta da Baroneza no sábado", "action", "Visitar a Quinta da Baroneza",
     "2025-03-15", ""},
    {"pt-BR", "Revisar a segunda versão do relatório", "action",
     "Revisar a segunda versão do relatório", "", ""},
    {"pt-BR", "Entregar relatório na segunda", "action", "Entregar relatório", "2025-03-17", ""},
    {"pt-BR", "Depois de amanhã levar o carro na oficina", "action", "Levar o carro na oficina",
     "2025-03-14", ""},
    {"pt-BR", "Consulta no dentista semana que vem às 9h", "meeting", "Consulta no dentista às 9h",
     "2025-03-19", ""},
    {"pt-BR", "Comprar 1/2 kg de café", "action", "Comprar 1/2 kg de café", "", ""},
    {"pt-BR", "Suporte 24/7 para o cliente novo", "action", "Suporte 24/7 para o cliente novo", "",
     ""},
    {"pt-BR", "Ontem a Ana pediu o relatório", "action", "Ontem a Ana pediu o relatório", "",
     "P-ana"},
    {"pt-BR", "Esperando retorno do banco", "waiting", "Esperando retorno do banco", "", ""},
    {"pt-BR", "Aguardando resposta do João até 20/3", "waiting", "Aguardando resposta do João",
     "2025-03-20", "P-joao"},
    {"pt-BR", "Mandar e-mail para o Marcos", "action", "Mandar e-mail para o Marcos", "", ""},
    {"pt-BR", "Cobrar o Marcos Ribeiro sobre a nota fiscal", "waiting",
     "Cobrar o Marcos Ribeiro sobre a nota fiscal", "", "P-marcos-r"},
    {"pt-BR", "Daqui a 10 dias renovar o seguro", "action", "Renovar o seguro", "2025-03-22", ""},
    {"pt-BR", "Ligar hoje para a escola", "action", "Ligar para a escola", "2025-03-12", ""},
    {"pt-BR", "Lembrar o Bob de trazer o projetor", "agenda", "Lembrar o Bob de trazer o projetor",
     "", "P-bob"},
    {"pt-BR", "Mariana vai enviar as fotos da obra", "waiting",
     "Mariana vai enviar as fotos da obra", "", "P-mariana"},
    {"pt-BR", "Entregar o laudo antes de quarta-feira", "action", "Entregar o laudo", "2025-03-19",
     ""},
    {"pt-BR", "Marcar reunião com a Ana sexta que vem", "action", "Marcar reunião com a Ana",
     "2025-03-14", "P-ana"},
    {"pt-BR", "Almoço com a Mariana amanhã ao meio-dia", "meeting",
     "Almoço com a Mariana ao meio-dia", "2025-03-13", "P-mariana"},
    {"pt-BR", "Comprar tinta rosa para o quarto", "action", "Comprar tinta rosa para o quarto", "",
     ""},
    {"pt-BR", "falar com rosa sobre a festa", "agenda", "falar com rosa sobre a festa", "",
     "P-rosa"},
    {"pt-BR", "aguardando a ana enviar o contrato", "waiting", "aguardando a ana enviar o contrato",
     "", "P-ana"},
    {"pt-BR", "Pedir para a Mariana revisar o contrato", "agenda",
     "Pedir para a Mariana revisar o contrato", "", "P-mariana"},
    {"pt-BR", "Ver com a Ana se ela pode cobrir a reunião de terça", "action",
     "Ver com a Ana se ela pode cobrir a reunião de terça", "2025-03-18", "P-ana"},
    {"pt-BR", "Amanhã às 9h call com o cliente", "meeting", "Às 9h call com o cliente",
     "2025-03-13", ""},
    // English.
    {"en", "Call the bank tomorrow", "action", "Call the bank", "2025-03-13", ""},
    {"en", "Send the invoice by Friday", "action", "Send the invoice", "2025-03-14", ""},
    {"en", "Waiting for Bob to send the slides", "waiting", "Waiting for Bob to send the slides",
     "", "P-bob"},
    {"en", "Bob will send the budget next week", "waiting", "Bob will send the budget",
     "2025-03-19", "P-bob"},
    {"en", "Ana Souza owes me the report", "waiting", "Ana Souza owes me the report", "", "P-ana"},
    {"en", "Ask Ana about the trip", "agenda", "Ask Ana about the trip", "", "P-ana"},
    {"en", "Talk to Joao about the contract", "agenda", "Talk to Joao about the contract", "",
     "P-joao"},
    {"en", "Follow up with Zoe about the invoice", "waiting",
     "Follow up with Zoe about the invoice", "", "P-zoe"},
    {"en", "Meeting with Bob next friday at 3pm", "meeting", "Meeting with Bob at 3pm",
     "2025-03-14", "P-bob"},
    {"en", "Dinner with Ana on Saturday at 8pm", "meeting", "Dinner with Ana at 8pm", "2025-03-15",
     "P-ana"},
    {"en", "Lunch with Bob", "action", "Lunch with Bob", "", "P-bob"},
    {"en", "Someday learn to sail", "someday", "Learn to sail", "", ""},
    {"en", "Maybe repaint the kitchen", "someday", "Repaint the kitchen", "", ""},
    {"en", "https://www.youtube.com/watch?v=abc", "reference",
     "https://www.youtube.com/watch?v=abc", "", ""},
    {"en", "Plan the product launch", "project", "Plan the product launch", "", ""},
    {"en", "Renew car insurance in 3 days", "action", "Renew car insurance", "2025-03-15", ""},
    {"en", "Pay rent 4/1", "action", "Pay rent", "2025-04-01", ""},
    {"en", "Pitch to Friday Films on Monday", "action", "Pitch to Friday Films", "2025-03-17", ""},
    {"en", "Email the Sunday Times editor", "action", "Email the Sunday Times editor", "", ""},
    {"en", "Buy milk today", "action", "Buy milk", "2025-03-12", ""},
    {"en", "Prepare slides for the meeting on Thursday", "action", "Prepare slides for the meeting",
     "2025-03-13", ""},
    {"en", "The day after tomorrow renew the passport", "action", "Renew the passport",
     "2025-03-14", ""},
    {"en", "Team sync tomorrow at 10am", "meeting", "Team sync at 10am", "2025-03-13", ""},
    {"en", "Dentist appointment on Tuesday at 2:30pm", "meeting", "Dentist appointment at 2:30pm",
     "2025-03-18", ""},
    {"en", "Sunday brunch with Rosa", "meeting", "Brunch with Rosa", "2025-03-16", "P-rosa"},
    {"en", "Schedule a meeting with Bob on Friday", "action", "Schedule a meeting with Bob",
     "2025-03-14", "P-bob"},
    {"en", "Get Bob's feedback on the deck by Monday", "action", "Get Bob's feedback on the deck",
     "2025-03-17", "P-bob"},
    {"en", "Carla is sending the contract", "action", "Carla is sending the contract", "", ""},
    {"en", "Mariana is sending the contract", "waiting", "Mariana is sending the contract", "",
     "P-mariana"},
    {"en", "I sat with Bob on the wed project", "action", "I sat with Bob on the wed project", "",
     "P-bob"},
};

}  // namespace

// Each row runs through suggest() with the same day and people, so a row depends on nothing but
// its own text and locale.
TEST(Suggest, ReadsRealSentencesInBothLanguages) {
  // A floor on the table's size, so that rows lost in an edit fail the test instead of quietly
  // shrinking what it covers.
  ASSERT_GE(std::size(kCases), 40u);
  // The checks in the loop are EXPECT, not ASSERT, so one failing sentence does not hide the ones
  // after it. Each prints its text, because the line number is the same for all rows.
  for (const Case& c : kCases) {
    // Today is passed in rather than read from the clock, which keeps words such as "amanhã" tied
    // to the dates in the table.
    const Suggestion s = suggest({c.text, kToday, c.locale, kPeople});
    EXPECT_EQ(s.type, c.type) << c.text;
    EXPECT_EQ(s.title, c.title) << c.text;
    // An absent date becomes "", which is how the table writes "none". The person below is
    // compared in the same way.
    EXPECT_EQ(s.due_date.value_or(""), c.due) << c.text;
    EXPECT_EQ(s.person_id.value_or(""), c.person) << c.text;
  }
}

TEST(Suggest, LongAndMultiLineTextsGiveAOneLineTitle) {
  std::string long_line;
  // Eight bytes sixty times makes a single line of 480 bytes, with the date word added after it.
  for (int i = 0; i < 60; ++i) long_line += "palavra ";
  // The only date word stands at the very end, in the part the shortened title drops. The due date
  // checked below can therefore come only from reading the full text.
  const Suggestion s = suggest({long_line + "amanhã", kToday, "pt-BR", kPeople});
  // size() counts UTF-8 bytes, not characters. Twice kTitleMax leaves room for letters of two
  // bytes, such as "ã".
  EXPECT_LE(s.title.size(), suggest_text::kTitleMax * 2);
  // The ellipsis is a single character but three bytes in UTF-8, hence the 3.
  EXPECT_EQ(s.title.substr(s.title.size() - 3), "…");
  EXPECT_EQ(s.due_date.value_or(""), "2025-03-13");

  // The text opens with a blank line and indentation, and its date is on the second line of words.
  const Suggestion lines =
      suggest({"\n  Ligar para a Ana\nela pediu o contrato até sexta\n", kToday, "pt-BR", kPeople});
  // The title is the first line that has words, trimmed. The later line adds nothing to it, though
  // its date still counts.
  EXPECT_EQ(lines.title, "Ligar para a Ana");
  EXPECT_EQ(lines.due_date.value_or(""), "2025-03-14");
  EXPECT_EQ(lines.person_id.value_or(""), "P-ana");

  // A text in capitals says nothing about names: the day is still a day.
  const Suggestion caps = suggest({"LIGAR PARA O BANCO SEXTA", kToday, "pt-BR", kPeople});
  // Elsewhere a capital can mark a day as part of a name, as in "Sexta Feira Produções". With
  // every word in capitals that sign is worthless and must not block the date.
  EXPECT_EQ(caps.due_date.value_or(""), "2025-03-14");
  // SEXTA is cut out as its lower-case form would be, and the remaining words keep their capitals.
  EXPECT_EQ(caps.title, "LIGAR PARA O BANCO");
}

// Here the parser gets just what a date box would hold, not a sentence. Unlike a suggestion, a box
// accepts a past day: "ontem" gives the 11th. A form that names no real or accepted date gives no
// value, as "29/2" does because neither 2025 nor 2026 has that day.
TEST(NaturalDate, WordsAndFormsOfTheDateBoxes) {
  struct DateCase {
    const char* text;
    // Used only to choose between day-first and month-first. The words themselves are read without
    // being told the language.
    const char* locale;
    const char* want;  // "" for none
  } cases[] = {
      {"hoje", "pt-BR", "2025-03-12"},
      {"Amanhã", "pt-BR", "2025-03-13"},
      {"depois de amanhã", "pt-BR", "2025-03-14"},
      {"the day after tomorrow", "en", "2025-03-14"},
      {"ontem", "pt-BR", "2025-03-11"},
      {"próxima semana", "pt-BR", "2025-03-19"},
      {"mês que vem", "pt-BR", "2025-04-12"},
      {"em 2 semanas", "pt-BR", "2025-03-26"},
      {"daqui a   3 dias", "pt-BR", "2025-03-15"},
      {"in 1000 days", "en", ""},
      {"3/4", "pt-BR", "2025-04-03"},
      {"3/4", "en", "2026-03-04"},     // March 4 has passed
      {"1/3", "pt-BR", "2026-03-01"},  // already past: next year
      {"3/4/25", "pt-BR", "2025-04-03"},
      {"29/2", "pt-BR", ""},
      {"Sexta!", "pt-BR", "2025-03-14"},
      {"quarta", "pt-BR", "2025-03-19"},  // the same weekday is a week later
      {"sábado", "pt-BR", "2025-03-15"},
      {"2025-2-3", "pt-BR", ""},
      {"2025-06-30", "en", "2025-06-30"},
  };
  for (const auto& c : cases) {
    // Only the order changes between locales: "3/4" is 3 April day-first and 4 March month-first.
    // The second is before kToday, so it moves on to 2026.
    const auto got = parse_natural_date(c.text, kToday, day_month_order(c.locale));
    EXPECT_EQ(got.value_or(""), c.want) << c.text;
  }
  // A day the target month lacks is pulled back to that month's last day: 31 January plus one
  // month is 29 February in the leap year 2024, not a date in March.
  EXPECT_EQ(add_months("2024-01-31", 1), "2024-02-29");
  // December plus one month carries into the next year and keeps the day.
  EXPECT_EQ(add_months("2025-12-15", 1), "2026-01-15");
  // The weekday rows in both tests rest on this day being a Wednesday, which weekday_of numbers 3.
  EXPECT_EQ(weekday_of(kToday), 3);
}
