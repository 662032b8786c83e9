/*
 * Picks the function that gathers a review's sections by its kind, and renders the result in two
 * forms. One is JSON text for reading a review; the other is the Markdown evidence stored when a
 * review is completed. Both forms take the sections as already gathered, and notes are matched to
 * items by id.
 */
#include "reviews/sections.h"

#include "items/item_json.h"
#include "util/json_text.h"

namespace orvane::service {

// Repeated by hand, as no header declares them; the signatures must match the definitions.
std::vector<ReviewSection> daily_open_sections(const ReviewScope& scope);
std::vector<ReviewSection> daily_close_sections(const ReviewScope& scope);
std::vector<ReviewSection> weekly_sections(const ReviewScope& scope);
std::vector<ReviewSection> monthly_sections(const ReviewScope& scope);

std::vector<ReviewSection> review_sections(const ReviewScope& scope) {
  switch (scope.kind) {
    case ReviewKind::DailyOpen:
      return daily_open_sections(scope);
    case ReviewKind::DailyClose:
      return daily_close_sections(scope);
    case ReviewKind::Weekly:
      return weekly_sections(scope);
    case ReviewKind::Monthly:
      return monthly_sections(scope);
  }
  // Reached only when the kind matches no case; a new kind without one would get no sections.
  return {};
}

std::string sections_json(Items& items, const std::vector<ReviewSection>& sections) {
  std::string out;
  // The writer appends to the same string as the += lines, so their order is the order of the
  // output.
  JsonText w(out);
  out += '[';
  for (std::size_t s = 0; s < sections.size(); ++s) {
    const ReviewSection& section = sections[s];
    if (s) out += ',';
    // Reset for each section, as it tells the writer whether a comma must precede the next key.
    bool first = true;
    out += '{';
    w.key("key", first);
    w.string(section.key);
    w.key("title", first);
    w.string(section.title);
    w.key("hint", first);
    w.string(section.hint);
    w.key("items", first);
    // The extras are asked for once for the section's whole list, not item by item.
    out += items_json(section.items, items.row_extras(section.items));
    // Notes and people are left out when empty, so readers must accept their absence.
    if (!section.item_notes.empty()) {
      w.key("item_notes", first);
      out += '{';
      bool first_note = true;
      // The map runs in order of id, not in the order of the items.
      for (const auto& [id, note] : section.item_notes) {
        if (!first_note) out += ',';
        first_note = false;
        w.string(id);
        out += ':';
        w.string(note);
      }
      out += '}';
    }
    if (!section.people.empty()) {
      w.key("people", first);
      out += '[';
      for (std::size_t p = 0; p < section.people.size(); ++p) {
        if (p) out += ',';
        out += "{\"id\":";
        w.string(section.people[p].id);
        out += ",\"title\":";
        w.string(section.people[p].title);
        out += '}';
      }
      out += ']';
    }
    out += '}';
  }
  out += ']';
  return out;
}

std::string sections_evidence(const std::vector<ReviewSection>& sections) {
  std::string out;
  for (const auto& section : sections) {
    if (!out.empty()) out += '\n';
    // The count covers items alone; people are listed below it uncounted. An empty section keeps
    // its heading, as in "## Someday (0)", which shows that nothing was found.
    out += "## " + section.title + " (" + std::to_string(section.items.size()) + ")\n";
    for (const auto& item : section.items) {
      out += "- " + item.title + " [" + item.type + ", " + item.status + "] " + item.id;
      if (auto it = section.item_notes.find(item.id); it != section.item_notes.end())
        out += " — " + it->second;
      out += '\n';
    }
    for (const auto& person : section.people) out += "- " + person.title + " " + person.id + '\n';
  }
  return out;
}

}  // namespace orvane::service
