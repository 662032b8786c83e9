#include "transfer/routes.h"

#include "http/app.h"
#include "transfer/transfer.h"

namespace orvane::service {

namespace {

Result<Answer> export_account(Context& ctx) {
  const std::string format = ctx.query("format").value_or("json");
  if (format != "json" && format != "markdown") return fail(400, "Formato de exportação inválido.");
  // The page names the account it means; a file of another account is never sent.
  if (const auto wanted = ctx.query("for_account"); wanted && *wanted != ctx.account_id())
    return fail(403, "Exportação não autorizada.");
  const Caller& c = *ctx.caller;
  const ExportAccount account{c.account_id, c.name, c.email, c.locale, c.timezone};
  const bool markdown = format == "markdown";
  ctx.res.status = 200;
  ctx.res.content_type =
      markdown ? "text/markdown; charset=utf-8" : "application/json; charset=utf-8";
  if (ctx.query("download").value_or("") == "1")
    ctx.res.set_header("Content-Disposition",
                       "attachment; filename=\"" + export_file_name(account, markdown) + "\"");
  PartWriter writer = markdown ? markdown_export(ctx.db, account) : json_export(ctx.db, account);
  ctx.res.stream = [writer = std::move(writer)](std::string& out) {
    return writer(out) ? http::StreamStep::More : http::StreamStep::Done;
  };
  return Answer::written();
}

}  // namespace

void register_transfer_routes(App& app) {
  app.route("GET", "/api/export", Scope::Account, export_account);
  // The import runs on a reader: its key is claimed and its changes written through the
  // pool's writer in steps of their own (see import_once), never holding the writer
  // while the document is read and checked.
  Pool& pool = app.pool();
  app.route(
      "POST", "/api/import", Scope::Account,
      [&pool](Context& ctx) -> Result<Answer> {
        const ImportRequest request{ctx.account_id(), ctx.caller->name,
                                    ctx.query("update_existing").value_or("") == "1"};
        const StoredAnswer answer = TRY(import_once(
            pool, request, ctx.req.get_header_value("Idempotency-Key"), ctx.req.body, ctx.body));
        ctx.res.status = answer.status;
        ctx.res.set_content(answer.body, "application/json; charset=utf-8");
        return Answer::written();
      },
      DbAccess::Reader, kImportMaxBodyBytes);
}

}  // namespace orvane::service
