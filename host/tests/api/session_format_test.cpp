/*
 * Pins down the text formats a cookie passes through: RFC 3339 and HTTP dates, the JSON array of
 * cookie records that is saved, and the tab-separated lines libcurl uses. StoredCookie is the form
 * in the middle, so the tests convert to and from it and compare both ways. Expiry is judged
 * against a time passed in by the caller, which keeps the results independent of the machine's
 * clock.
 */
#include "api/session_format.h"

#include <gtest/gtest.h>

namespace orvane::host {
namespace {

// The expiry used throughout, 1817625859, lies 17625859 seconds later (204 days and 259 seconds),
// so those cookies count as live.
constexpr std::int64_t kNow = 1'800'000'000;  // 2027-01-15

// The values sit on edges of the date arithmetic: -1 must round down to the previous day rather
// than toward zero, 2000 is a leap year although divisible by 100, and 2147483648 is one more than
// a signed 32-bit time can hold.
TEST(SessionFormat, DatesConvertBothWays) {
  const std::vector<std::tuple<std::int64_t, std::string, std::string>> cases = {
      {0, "1970-01-01T00:00:00Z", "Thu, 01 Jan 1970 00:00:00 GMT"},
      {-1, "1969-12-31T23:59:59Z", "Wed, 31 Dec 1969 23:59:59 GMT"},
      {951868799, "2000-02-29T23:59:59Z", "Tue, 29 Feb 2000 23:59:59 GMT"},
      {1817625859, "2027-08-07T08:04:19Z", "Sat, 07 Aug 2027 08:04:19 GMT"},
      {2147483648, "2038-01-19T03:14:08Z", "Tue, 19 Jan 2038 03:14:08 GMT"},
  };
  for (const auto& [seconds, rfc3339, http] : cases) {
    EXPECT_EQ(format_rfc3339(seconds), rfc3339);
    EXPECT_EQ(format_http_date(seconds), http);
    EXPECT_EQ(parse_rfc3339(rfc3339), seconds);
  }
  EXPECT_EQ(parse_rfc3339("2027-08-07T10:04:19.123456789+02:00"), 1817625859);
  EXPECT_EQ(parse_rfc3339("2027-08-07t05:04:19-03:00"), 1817625859);
  // A date needs its time, an offset, a four-digit year, a real month and a colon inside a numeric
  // offset, and nothing may follow it.
  for (const char* bad :
       {"", "2027-08-07", "2027-08-07T08:04:19", "2027-13-07T08:04:19Z", "2027-08-07T08:04:19Zjunk",
        "2027-08-07T08:04:19+0200", "27-08-07T08:04:19Z"})
    EXPECT_FALSE(parse_rfc3339(bad)) << bad;
}

// Path, flags and domain kind keep the StoredCookie defaults, which the JSON expected below shows
// as a given "/", no flags and host-only.
StoredCookie persistent(std::string name, std::int64_t expires) {
  StoredCookie cookie;
  cookie.name = std::move(name);
  cookie.value = "v";
  cookie.domain = "127.0.0.1";
  cookie.expires = expires;
  return cookie;
}

TEST(SessionFormat, WritesOnlyPersistentUnexpiredCookies) {
  StoredCookie session = persistent("session-only", 0);
  // An absent expiry is what marks a session cookie; the 0 passed above is just a placeholder.
  session.expires.reset();
  StoredCookie full = persistent("sid", 1817625859);
  full.value = "abc=def";
  full.secure = true;
  full.http_only = true;
  full.domain_kind = StoredCookie::DomainKind::Suffix;
  full.domain = "orvane.com";
  StoredCookie derived = persistent("pref", 1817625859);
  derived.path = "/api/auth";
  derived.path_given = false;

  // Four cookies go in and two come out: the one without an expiry and the one that ended a second
  // before kNow are left out, and the rest keep their order.
  const auto text = serialize_session({session, full, persistent("old", kNow - 1), derived}, kNow);
  ASSERT_TRUE(text);
  // The text is compared byte for byte. For "pref" the path was derived rather than given, so
  // raw_cookie has no Path and the "path" pair carries it with false; a host-only domain likewise
  // appears just in "domain".
  EXPECT_EQ(*text, R"([
  {
    "raw_cookie": "sid=abc=def; HttpOnly; Secure; Path=/; Domain=orvane.com; Expires=Sat, 07 Aug 2027 08:04:19 GMT",
    "path": [
      "/",
      true
    ],
    "domain": {
      "Suffix": "orvane.com"
    },
    "expires": {
      "AtUtc": "2027-08-07T08:04:19Z"
    }
  },
  {
    "raw_cookie": "pref=v; Expires=Sat, 07 Aug 2027 08:04:19 GMT",
    "path": [
      "/api/auth",
      false
    ],
    "domain": {
      "HostOnly": "127.0.0.1"
    },
    "expires": {
      "AtUtc": "2027-08-07T08:04:19Z"
    }
  }
]
)");
  // With nothing to save the result is still an array, not empty text, which parse_session would
  // refuse.
  EXPECT_EQ(serialize_session({session}, kNow), "[]\n");

  // Reading gives the same cookies back.
  const auto parsed = parse_session(*text, kNow);
  ASSERT_TRUE(parsed);
  ASSERT_EQ(parsed->size(), 2u);
  const StoredCookie& sid = (*parsed)[0];
  EXPECT_EQ(sid.name, "sid");
  // The name ends at the first "=", so a value may contain more of them.
  EXPECT_EQ(sid.value, "abc=def");
  EXPECT_TRUE(sid.secure && sid.http_only && sid.path_given);
  EXPECT_EQ(sid.domain_kind, StoredCookie::DomainKind::Suffix);
  EXPECT_EQ(sid.domain, "orvane.com");
  EXPECT_EQ(sid.expires, 1817625859);
  EXPECT_EQ((*parsed)[1].path, "/api/auth");
  EXPECT_FALSE((*parsed)[1].path_given);
}

TEST(SessionFormat, ReadsRecordsWrittenByOtherCookieLibraries) {
  // Attributes this jar does not keep (SameSite, Max-Age) are ignored; the fields decide path,
  // domain and expiry; an expired record is dropped rather than refused.
  const auto parsed = parse_session(R"([
    {"raw_cookie": "sid=xyz; HttpOnly; SameSite=Lax; Secure; Path=/; Max-Age=2592000",
     "path": ["/", true], "domain": {"HostOnly": "app.orvane.com"},
     "expires": {"AtUtc": "2027-08-07T08:04:19.5Z"}},
    {"raw_cookie": "gone=1", "path": ["/", true], "domain": {"HostOnly": "app.orvane.com"},
     "expires": {"AtUtc": "2020-01-01T00:00:00Z"}},
    {"raw_cookie": "tmp=2", "path": ["/", false], "domain": "NotPresent", "expires": "SessionEnd"}
  ])"
                                    "\n",
                                    kNow);
  ASSERT_TRUE(parsed);
  // Of the three records the one from 2020 is dropped. The "SessionEnd" record stays, so reading
  // accepts session cookies although writing leaves them out.
  ASSERT_EQ(parsed->size(), 2u);
  EXPECT_EQ((*parsed)[0].name, "sid");
  EXPECT_EQ((*parsed)[0].value, "xyz");
  EXPECT_TRUE((*parsed)[0].secure);
  // The half second in the record is cut off, not rounded up.
  EXPECT_EQ((*parsed)[0].expires, 1817625859);
  EXPECT_EQ((*parsed)[1].domain_kind, StoredCookie::DomainKind::NotPresent);
  EXPECT_FALSE((*parsed)[1].expires);
}

TEST(SessionFormat, RefusesDataThatIsNotCookieRecords) {
  // A well-formed remainder of a record, so that the cases using it can fail on raw_cookie alone:
  // once as a number, once without "=".
  const std::string record_tail =
      R"("path": ["/", true], "domain": {"HostOnly": "h"}, "expires": "SessionEnd"})";
  for (
      const std::string bad : {
          std::string(""),
          std::string("not json"),
          std::string("{}"),
          std::string("[1]"),
          std::string("[{}]"),
          std::string("[\"sid=1\"]"),
          std::string("\xFF\xFE[]"),
          R"([{"raw_cookie": 1, )" + record_tail + "]",
          R"([{"raw_cookie": "novalue", )" + record_tail + "]",
          std::string(
              R"([{"raw_cookie": "a=1", "path": "/", "domain": {"HostOnly": "h"}, "expires": "SessionEnd"}])"),
          std::string(
              R"([{"raw_cookie": "a=1", "path": ["/", true], "domain": "Somewhere", "expires": "SessionEnd"}])"),
          std::string(
              R"([{"raw_cookie": "a=1", "path": ["/", true], "domain": {"Other": "h"}, "expires": "SessionEnd"}])"),
          std::string(
              R"([{"raw_cookie": "a=1", "path": ["/", true], "domain": "Empty", "expires": {"AtUtc": "soon"}}])"),
          std::string(R"([{"raw_cookie": "a=1", "path": ["/", true], "domain": "Empty"}])"),
      }) {
    const auto parsed = parse_session(bad, kNow);
    // One bad record refuses the whole text, unlike an expired one, which is skipped.
    ASSERT_FALSE(parsed) << bad;
    EXPECT_EQ(parsed.error(), "The saved Orvane session could not be read.") << bad;
  }
}

// The seven fields are domain, subdomain flag, path, secure flag, expiry, name and value. A
// leading dot with TRUE maps to a Suffix domain stored without the dot, the #HttpOnly_ prefix to
// http_only, and expiry 0 to no expiry. Writing must restore each of these, and an empty value
// must survive.
TEST(SessionFormat, TranslatesLibcurlCookieLines) {
  const std::vector<std::string> lines = {
      "127.0.0.1\tFALSE\t/\tFALSE\t1817625859\tsid\tabc",
      "#HttpOnly_.orvane.com\tTRUE\t/api/\tTRUE\t1817625859\tpref\tx=y",
      "localhost\tFALSE\t/\tFALSE\t0\tsession\t",
  };
  for (const auto& line : lines) {
    const auto cookie = from_netscape_line(line);
    ASSERT_TRUE(cookie) << line;
    EXPECT_EQ(to_netscape_line(*cookie), line);
  }
  const auto suffix = from_netscape_line(lines[1]);
  EXPECT_EQ(suffix->domain_kind, StoredCookie::DomainKind::Suffix);
  EXPECT_EQ(suffix->domain, "orvane.com");
  EXPECT_TRUE(suffix->http_only && suffix->secure);
  EXPECT_FALSE(from_netscape_line(lines[2])->expires);

  // A record without a domain, or with a tab in a field, has no line.
  StoredCookie no_domain = persistent("a", kNow + 10);
  no_domain.domain_kind = StoredCookie::DomainKind::NotPresent;
  EXPECT_FALSE(to_netscape_line(no_domain));
  // A tab inside the value would be read as a field separator, so the cookie is refused instead of
  // written.
  StoredCookie tab = persistent("a", kNow + 10);
  tab.value = "x\ty";
  EXPECT_FALSE(to_netscape_line(tab));
  EXPECT_FALSE(from_netscape_line("host\tFALSE\t/\tFALSE\tsoon\ta\tb"));

  // An endless Max-Age reaches us as the largest time libcurl has; it must still read back.
  const auto endless = from_netscape_line("h\tFALSE\t/\tFALSE\t9223372036854775807\tsid\tx");
  ASSERT_TRUE(endless);
  const auto text = serialize_session({*endless}, kNow);
  ASSERT_TRUE(text);
  // The saved date has a four-digit year, so the largest 64-bit time is held to the last second of
  // 9999.
  EXPECT_NE(text->find("\"9999-12-31T23:59:59Z\""), std::string::npos) << *text;
  const auto back = parse_session(*text, kNow);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->size(), 1u);
}

}  // namespace
}  // namespace orvane::host
