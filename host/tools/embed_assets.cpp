// Build-time generator: turns a built web client folder into a compiled-in asset table.
//
//   orvane-embed <folder> <out.cpp> <out.bin> <function>
//
// Every file is Brotli-compressed into out.bin; out.cpp pulls that blob in with .incbin and
// defines `const AssetTable& <function>()` over it. HTML files get the SHA-256 hashes of
// their inline scripts for the content security policy. Outputs are rewritten only when
// their content changes, so an unchanged client does not recompile anything.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <brotli/encode.h>
#include <glib.h>

namespace fs = std::filesystem;

namespace {

struct File {
  std::string path;  // URL path
  std::size_t offset = 0;
  std::size_t compressed = 0;
  std::size_t plain = 0;
  std::vector<std::string> hashes;
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void write_if_changed(const fs::path& path, const std::string& content) {
  if (fs::exists(path) && read_file(path) == content) return;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// The web build leaves .br/.gz copies beside its files for the service; the table compresses
// every file itself, so those copies would only be dead weight here.
bool precompressed_copy(const fs::path& path) {
  const auto ext = path.extension();
  if (ext != ".br" && ext != ".gz") return false;
  auto plain = path;
  plain.replace_extension();
  return fs::is_regular_file(plain);
}

std::string lower(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string sha256_base64(const std::string& data) {
  GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(sum, reinterpret_cast<const guchar*>(data.data()),
                    static_cast<gssize>(data.size()));
  guint8 digest[32];
  gsize length = sizeof digest;
  g_checksum_get_digest(sum, digest, &length);
  g_checksum_free(sum);
  gchar* text = g_base64_encode(digest, length);
  std::string out = text;
  g_free(text);
  return out;
}

// Hashes of the inline <script> elements (those without src) of an HTML page.
std::vector<std::string> inline_script_hashes(const std::string& html) {
  std::vector<std::string> hashes;
  std::string low = lower(html);
  std::size_t at = 0;
  while ((at = low.find("<script", at)) != std::string::npos) {
    auto tag_end = low.find('>', at);
    if (tag_end == std::string::npos) break;
    std::string tag = low.substr(at, tag_end - at);
    auto close = low.find("</script", tag_end);
    if (close == std::string::npos) break;
    bool external = tag.find(" src=") != std::string::npos ||
                    tag.find("\tsrc=") != std::string::npos ||
                    tag.find("\nsrc=") != std::string::npos;
    std::string body = html.substr(tag_end + 1, close - tag_end - 1);
    if (!external && !body.empty()) hashes.push_back("'sha256-" + sha256_base64(body) + "'");
    at = close;
  }
  return hashes;
}

// Already-compressed formats gain nothing from the slow top quality.
int quality_for(const std::string& path) {
  for (const char* ext : {".png", ".jpg", ".jpeg", ".webp", ".avif", ".woff2", ".gif"})
    if (lower(path).ends_with(ext)) return 5;
  return BROTLI_MAX_QUALITY;
}

std::string compress(const std::string& plain, int quality) {
  std::string out(BrotliEncoderMaxCompressedSize(plain.size()) + 64, '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                             reinterpret_cast<const std::uint8_t*>(plain.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data())))
    throw std::runtime_error("brotli compression failed");
  out.resize(size);
  return out;
}

std::string cpp_string(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: orvane-embed <folder> <out.cpp> <out.bin> <function>\n";
    return 2;
  }
  const fs::path root = argv[1];
  const fs::path out_cpp = argv[2];
  const fs::path out_bin = argv[3];
  const std::string function = argv[4];
  try {
    if (!fs::is_regular_file(root / "index.html")) {
      std::cerr << "orvane-embed: " << root.string()
                << "/index.html is missing; build the web client first (make build, or npm run "
                   "build in web/)\n";
      return 1;
    }
    std::vector<fs::path> paths;
    for (const auto& item : fs::recursive_directory_iterator(root))
      if (item.is_regular_file() && !precompressed_copy(item.path())) paths.push_back(item.path());

    std::vector<File> files;
    for (const auto& path : paths) {
      std::string url = "/" + fs::relative(path, root).generic_string();
      files.push_back({.path = url});
    }
    std::vector<std::size_t> order(files.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::ranges::sort(order, [&](auto a, auto b) { return files[a].path < files[b].path; });

    std::string blob;
    std::vector<File> sorted;
    for (auto i : order) {
      File file = files[i];
      std::string plain = read_file(paths[i]);
      std::string packed = compress(plain, quality_for(file.path));
      file.offset = blob.size();
      file.compressed = packed.size();
      file.plain = plain.size();
      if (lower(file.path).ends_with(".html")) file.hashes = inline_script_hashes(plain);
      blob += packed;
      sorted.push_back(std::move(file));
    }

    std::ostringstream cpp;
    std::string symbol = "orvane_blob_" + function;
    cpp << "// Generated by orvane-embed from the built web client; do not edit.\n"
        << "// content: " << sha256_base64(blob) << "\n"
        << "#include \"lib/assets.h\"\n\n"
        << "asm(\".section .rodata\\n.balign 16\\n.global " << symbol << "\\n"
        << symbol << ":\\n.incbin \\\"" << fs::absolute(out_bin).generic_string()
        << "\\\"\\n.byte 0\\n.previous\\n\");\n"
        << "extern \"C\" const unsigned char " << symbol << "[];\n\n"
        << "namespace orvane::host {\nnamespace {\n";
    for (std::size_t i = 0; i < sorted.size(); ++i) {
      if (sorted[i].hashes.empty()) continue;
      cpp << "const std::string_view hashes_" << i << "[] = {";
      for (const auto& hash : sorted[i].hashes) cpp << cpp_string(hash) << ", ";
      cpp << "};\n";
    }
    cpp << "const AssetEntry entries[] = {\n";
    for (std::size_t i = 0; i < sorted.size(); ++i) {
      const auto& f = sorted[i];
      cpp << "    {" << cpp_string(f.path) << ", " << symbol << " + " << f.offset << ", "
          << f.compressed << ", " << f.plain << ", "
          << (f.hashes.empty() ? "{}" : "hashes_" + std::to_string(i)) << "},\n";
    }
    cpp << "};\n}  // namespace\n\n"
        << "const AssetTable& " << function << "() {\n"
        << "  static const AssetTable table{entries};\n  return table;\n}\n\n"
        << "}  // namespace orvane::host\n";

    write_if_changed(out_bin, blob);
    write_if_changed(out_cpp, cpp.str());
    std::cout << "orvane-embed: " << sorted.size() << " files, " << blob.size()
              << " bytes compressed\n";
  } catch (const std::exception& error) {
    std::cerr << "orvane-embed: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
