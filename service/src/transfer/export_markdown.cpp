// The Markdown export: the account as a document to read, one section per list, built
// from the catalogue's export lines, in the account's language. Written a section's rows
// at a time, like the JSON export.
#include <functional>
#include <memory>
#include <vector>

#include "items/vocabulary.h"
#include "transfer/markdown_text.h"
#include "transfer/transfer.h"
#include "util/clock.h"
#include "util/error.h"

namespace orvane::service {

namespace {

namespace mt = markdown_text;
// Checked between rows, so a part can run over by the text of one row, nested lists included.
constexpr std::size_t kPartSize = 128 * 1024;

// One line of a cell or a list entry: no line breaks, and "|" cannot end a table cell.
std::string inline_text(std::string_view text, bool in_table) {
  // "a|b\nc" becomes "a\|b c" in a table and "a|b c" in a list. A "\r\n" pair gives two spaces.
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\n' || c == '\r')
      out += ' ';
    else if (c == '|' && in_table)
      out += "\\|";
    else
      out += c;
  }
  return out;
}

// Null gives an empty cell, so the table row keeps its number of columns.
std::string cell(const Statement& st, int column) {
  return st.is_null(column) ? std::string() : inline_text(st.text(column), true);
}

std::string line_text(const Statement& st, int column) {
  return st.is_null(column) ? std::string() : inline_text(st.text(column), false);
}

// Starts with AND and uses the alias `i`, so it fits only after an existing condition on `items
// i`.
std::string open_filter() {
  return " AND i.status NOT IN (" + closed_statuses_sql() + ")";
}

// A section: its opening text, then one entry per row of its query.
struct Section {
  std::string head;
  // Its one placeholder must be the account, the only value next() binds.
  std::string sql;
  // Runs after build_sections() has returned, so it must capture local strings by value.
  std::function<void(std::string& out, const Statement& row)> row;
  std::string empty;  // written when the query has no row ("" for nothing)
};

// Walks sections_ with at_, keeping the current section's query open in st_, so a part can end
// between two rows and the next call resumes there. A null st_ means the section at at_ has not
// begun.
class MarkdownExport {
 public:
  // Members are initialised in declaration order, so account_ is filled before pt_ reads its
  // locale. A locale other than exactly "pt-BR" leaves pt_ false. build_sections() comes last
  // because it picks its texts by pt_.
  MarkdownExport(Database& db, ExportAccount account)
      : db_(db), account_(std::move(account)), pt_(account_.locale == "pt-BR") {
    build_sections();
  }

  bool next(std::string& out) {
    // at_ alone is not enough: a long first section can take several calls with at_ still 0, and
    // the title would be repeated.
    if (at_ == 0 && !started_) {
      started_ = true;
      out += t(mt::kTitle);
      out += "\n\n";
      out += format_message(std::string(t(mt::kGenerated)), {now_iso()});
      out += "\n";
    }
    while (at_ < sections_.size()) {
      Section& s = sections_[at_];
      // Writes the heading and opens the query together, so a section resumed in a later part does
      // not get its heading twice.
      if (!st_) {
        out += s.head;
        st_ = std::make_unique<Statement>(db_, s.sql);
        st_->bind(1, account_.id);
        rows_ = 0;
      }
      while (out.size() < kPartSize) {
        if (!st_->step()) {
          // The text for an empty section needs a blank line before it. A head ending in "\n\n"
          // already has one; the Goals head adds a single "\n" after its hint, so another goes in
          // first.
          if (rows_ == 0 && !s.empty.empty())
            out += (out.ends_with("\n\n") ? "" : "\n") + s.empty + "\n";
          st_.reset();
          ++at_;
          break;
        }
        ++rows_;
        s.row(out, *st_);
      }
      // at_ and st_ stay as they are for the next call. If the last section ended just as the part
      // filled up, that call appends nothing and returns false.
      if (out.size() >= kPartSize) return true;
    }
    return false;
  }

 private:
  std::string_view t(const mt::Line& line) const { return mt::pick(line, pt_); }
  std::string f(const mt::Line& line, std::initializer_list<std::string> args) const {
    return format_message(std::string(t(line)), args);
  }

  // "- id — title" lines of the items a nested query finds for `id`.
  void nested_list(std::string& out, const std::string& sql, const std::string& id,
                   const mt::Line* none) {
    // A statement of its own, because the section's query is still standing on the row being
    // written. The id is bound first and the account second, so the nested SQL must have its
    // placeholders in that order.
    Statement st(db_, sql);
    st.bind(1, id);
    st.bind(2, account_.id);
    bool any = false;
    while (st.step()) {
      any = true;
      out += "- " + line_text(st, 0) + " — " + line_text(st, 1) + "\n";
    }
    // A null `none` writes nothing for an empty list.
    if (!any && none) out += std::string(t(*none)) + "\n";
  }

  // Sections come out in the order they are pushed. Some row writers capture `this`, so the object
  // must keep its address once they are built; markdown_export holds it behind a shared_ptr.
  void build_sections() {
    const std::string open = open_filter();
    const std::string none(t(mt::kNone));
    auto simple = [](std::string& out, const Statement& st) {
      out += "- " + line_text(st, 0) + " — " + line_text(st, 1) + "\n";
    };
    sections_.push_back(
        {"\n# Inbox\n\n" + std::string(t(mt::kInboxHint)) + "\n\n",
         "SELECT i.id, i.title, i.created_at FROM items i WHERE i.account_id = ? AND i.type = "
         "'capture' AND i.status = 'inbox' ORDER BY i.created_at, i.seq",
         [this](std::string& out, const Statement& st) {
           out += f(mt::kCaptured, {line_text(st, 0), line_text(st, 1), line_text(st, 2)}) + "\n";
         },
         none});
    // Unfinished on purpose: the next two sections complete it with NULL or NOT NULL. group_concat
    // over no rows is null, so an open action with no open dependency goes under Next and one with
    // any goes under Blocked, never both. The inner query carries seq out for the ordering.
    const std::string actions =
        "SELECT id, title, project_id, blockers FROM (SELECT i.seq, i.id, i.title, i.project_id, "
        "(SELECT group_concat(r.to_id, ', ') FROM relations r JOIN items b ON b.id = r.to_id "
        "WHERE r.from_id = i.id AND r.kind = 'depends_on' AND b.status NOT IN (" +
        closed_statuses_sql() +
        ")) AS blockers FROM items i WHERE i.account_id = ? AND i.type = 'action' AND i.status = "
        "'open') WHERE blockers IS ";
    sections_.push_back({"\n# Next\n\n" + std::string(t(mt::kNextHint)) + "\n\n" +
                             std::string(t(mt::kOpen)) + "\n\n",
                         actions + "NULL ORDER BY seq",
                         [this](std::string& out, const Statement& st) {
                           out += "- [ ] " + line_text(st, 0) + " — " + line_text(st, 1);
                           if (!st.is_null(2)) out += f(mt::kInProject, {line_text(st, 2)});
                           out += "\n";
                         },
                         none});
    // Column 3 holds the ids of the open dependencies joined by ", ", so an action waiting on two
    // items is still one line.
    sections_.push_back(
        {"\n" + std::string(t(mt::kBlocked)) + "\n\n", actions + "NOT NULL ORDER BY seq",
         [this](std::string& out, const Statement& st) {
           out += f(mt::kDependsOn, {line_text(st, 0), line_text(st, 1), line_text(st, 3)});
           if (!st.is_null(2)) out += f(mt::kInProject, {line_text(st, 2)});
           out += "\n";
         },
         none});
    // `ORDER BY 3` sorts by the third result column, the completion time or, when that is null,
    // the last update; the oldest comes first.
    sections_.push_back(
        {"\n" + std::string(t(mt::kDone)) + "\n\n",
         "SELECT i.id, i.title, coalesce(i.completed_at, i.updated_at) FROM items i WHERE "
         "i.account_id = ? AND i.type = 'action' AND i.status = 'done' ORDER BY 3, i.seq",
         [this](std::string& out, const Statement& st) {
           out += f(mt::kCompleted, {line_text(st, 0), line_text(st, 1), line_text(st, 2)}) + "\n";
         },
         none});
    // The separator has six cells and must agree with the header text and the six cells of each
    // row. Several responsible people share a cell, and none gives null and so a blank one. The
    // empty text is "", so an empty table keeps only its header.
    sections_.push_back(
        {"\n# Waiting\n\n" + std::string(t(mt::kWaitingHint)) + "\n\n" +
             std::string(t(mt::kWaitingTable)) + "\n|---|---|---|---|---|---|\n",
         "SELECT i.id, (SELECT group_concat(p.title, ', ') FROM item_people ip JOIN items p ON "
         "p.id = ip.person_id WHERE ip.item_id = i.id AND ip.role = 'responsible'), i.title, "
         "i.waiting_since, i.follow_up_date, i.due_date FROM items i WHERE i.account_id = ? AND "
         "i.type = 'waiting' AND i.status = 'waiting' ORDER BY i.seq",
         [](std::string& out, const Statement& st) {
           out += "| " + cell(st, 0) + " | " + cell(st, 1) + " | " + cell(st, 2) + " | " +
                  cell(st, 3) + " | " + cell(st, 4) + " | " + cell(st, 5) + " |\n";
         },
         ""});
    // Shows the outcome, or the title when the outcome is null.
    sections_.push_back(
        {"\n" + std::string(t(mt::kResolved)) + "\n\n" + std::string(t(mt::kResolvedTable)) +
             "\n|---|---|---|\n",
         "SELECT i.id, coalesce(i.completed_at, i.updated_at), coalesce(i.outcome, i.title) FROM "
         "items i WHERE i.account_id = ? AND i.type = 'waiting' AND i.status = 'resolved' ORDER "
         "BY i.seq",
         [](std::string& out, const Statement& st) {
           out += "| " + cell(st, 0) + " | " + cell(st, 1) + " | " + cell(st, 2) + " |\n";
         },
         ""});
    sections_.push_back({"\n# Someday\n\n" + std::string(t(mt::kSomedayHint)) + "\n\n",
                         "SELECT i.id, i.title FROM items i WHERE i.account_id = ? AND i.type = "
                         "'someday' AND i.status = 'someday' ORDER BY i.seq",
                         simple, none});
    // The goal comes before the account here, the order nested_list binds them in.
    const std::string projects_of_goal =
        "SELECT i.id, i.title FROM items i WHERE i.goal_id = ? "
        "AND i.account_id = ? AND i.type = 'project'" +
        open + " ORDER BY i.seq";
    sections_.push_back(
        {"\n# Goals\n\n" + std::string(t(mt::kGoalsHint)) + "\n",
         "SELECT i.id, i.title, i.definition_of_done, i.review_date FROM items i WHERE "
         "i.account_id = ? AND i.type = 'goal'" +
             open + " ORDER BY i.seq",
         [this, projects_of_goal](std::string& out, const Statement& st) {
           out += "\n## " + line_text(st, 1) + "\n\n";
           if (!st.is_null(2)) out += f(mt::kEvidence, {line_text(st, 2)}) + "\n";
           if (!st.is_null(3)) out += f(mt::kReviewOn, {line_text(st, 3)}) + "\n";
           out += std::string(t(mt::kGoalProjects)) + "\n";
           // Passes the raw id rather than line_text(), since it has to match goal_id exactly.
           nested_list(out, projects_of_goal, st.text(0), &mt::kNone);
         },
         none});
    // Tests only the status, so an action listed under Blocked appears under its project as well.
    const std::string actions_of_project =
        "SELECT i.id, i.title FROM items i WHERE i.project_id = ? AND i.account_id = ? AND "
        "i.type = 'action' AND i.status = 'open' ORDER BY i.seq";
    sections_.push_back(
        {"\n" + std::string(t(mt::kProjects)) + "\n",
         "SELECT i.id, i.title, i.outcome, i.definition_of_done FROM items i WHERE i.account_id "
         "= ? AND i.type = 'project'" +
             open + " ORDER BY i.seq",
         [this, actions_of_project](std::string& out, const Statement& st) {
           out += "\n## " + line_text(st, 1) + "\n\n";
           if (!st.is_null(2)) out += f(mt::kOutcome, {line_text(st, 2)}) + "\n";
           if (!st.is_null(3)) out += f(mt::kDefinitionOfDone, {line_text(st, 3)}) + "\n";
           out += std::string(t(mt::kActions)) + "\n";
           nested_list(out, actions_of_project, st.text(0), &mt::kNoNext);
         },
         none});
    // A person can be both requester and deliver_to of one action, which gives two item_people
    // rows; grouping by i.id lists it once. The rows of a group share one seq, so min(i.seq) is
    // just the item's order.
    auto linked = [open](const std::string& condition) {
      return "SELECT i.id, i.title FROM item_people ip JOIN items i ON i.id = ip.item_id WHERE "
             "ip.person_id = ? AND i.account_id = ? AND " +
             condition + open + " GROUP BY i.id ORDER BY min(i.seq)";
    };
    const std::string waiting_from = linked("i.type = 'waiting' AND ip.role = 'responsible'");
    const std::string committed =
        linked("i.type = 'action' AND ip.role IN ('requester', 'deliver_to')");
    // No role is tested, so a link in any role puts the agenda item under the person.
    const std::string agenda = linked("i.type = 'agenda'");
    sections_.push_back(
        {"\n" + std::string(t(mt::kPeople)) + "\n",
         "SELECT i.id, i.title FROM items i WHERE i.account_id = ? AND i.type = 'person'" + open +
             " ORDER BY i.seq",
         [this, waiting_from, committed, agenda](std::string& out, const Statement& st) {
           const std::string id = st.text(0);
           out += "\n## " + line_text(st, 1) + "\n\n";
           out += std::string(t(mt::kWaitingFrom)) + "\n";
           nested_list(out, waiting_from, id, &mt::kNone);
           out += std::string(t(mt::kCommitted)) + "\n";
           nested_list(out, committed, id, &mt::kNone);
           out += std::string(t(mt::kAgenda)) + "\n";
           nested_list(out, agenda, id, &mt::kNone);
         },
         none});
    // With a null period the whole `||` chain is null and coalesce adds nothing; a title "Weekly"
    // with period "2024-W10" reads "Weekly (2024-W10)". There is no status filter, so closed
    // reviews are listed too.
    sections_.push_back({"\n" + std::string(t(mt::kReviews)) + "\n\n",
                         "SELECT i.id, i.title || coalesce(' (' || i.period || ')', '') FROM "
                         "items i WHERE i.account_id = ? AND i.type = 'review' ORDER BY i.seq",
                         simple, none});
    sections_.push_back({"\n" + std::string(t(mt::kReferences)) + "\n\n",
                         "SELECT i.id, i.title FROM items i WHERE i.account_id = ? AND i.type IN "
                         "('reference', 'note')" +
                             open + " ORDER BY i.seq",
                         simple, none});
    // The unary plus keeps SQLite from using an index for the account test, while the result is
    // the same.
    sections_.push_back({"\n" + std::string(t(mt::kRelations)) + "\n\n" +
                             std::string(t(mt::kRelationsTable)) + "\n|---|---|---|\n",
                         "SELECT r.from_id, r.kind, r.to_id FROM relations r WHERE +r.account_id "
                         "= ? ORDER BY r.seq",
                         [](std::string& out, const Statement& st) {
                           out += "| " + cell(st, 0) + " | " + cell(st, 1) + " | " + cell(st, 2) +
                                  " |\n";
                         },
                         ""});
  }

  Database& db_;
  ExportAccount account_;
  // Has to stay declared after account_, whose locale it is computed from.
  bool pt_;
  std::vector<Section> sections_;
  std::size_t at_ = 0;
  bool started_ = false;
  std::unique_ptr<Statement> st_;
  // Counts the rows of the whole section, not of one part. A section that fills a part and then
  // has no more rows is therefore not taken for an empty one.
  std::int64_t rows_ = 0;
};

}  // namespace

// The writer owns the export through the shared_ptr, and copies of it advance the same state. The
// database is only referenced and has to outlive the writer.
PartWriter markdown_export(Database& db, const ExportAccount& account) {
  auto state = std::make_shared<MarkdownExport>(db, account);
  return [state](std::string& out) { return state->next(out); };
}

}  // namespace orvane::service
