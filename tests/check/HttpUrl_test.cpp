#include "check/HttpUrl.h"

#include <gtest/gtest.h>

namespace {

HttpUrl Parse(QByteArrayView text, const HttpUrl* previous = nullptr)
{
    const UrlResult result = ParseRequestUrl(text, previous);
    EXPECT_TRUE(result.failure) << text.toByteArray().constData() << ": " << result.failure.text.toStdString();
    return result.url;
}

FetchError Refused(QByteArrayView text, const HttpUrl* previous = nullptr)
{
    return ParseRequestUrl(text, previous).failure.error;
}

TEST(HttpUrl, SchemeAndHostAloneRequestTheRoot)
{
    EXPECT_EQ(Parse("http://www.partner.test").path, "/");
    EXPECT_EQ(Parse("http://www.partner.test/").path, "/");
    EXPECT_EQ(Parse("http://www.partner.test").hostHeader(), "www.partner.test");
}

TEST(HttpUrl, PortQueryAndFragment)
{
    const HttpUrl url = Parse("http://www.partner.test:8080/dir/page.php?a=1&b=2#links");
    EXPECT_EQ(url.host, "www.partner.test");
    EXPECT_EQ(url.port, 8080);
    EXPECT_EQ(url.path, "/dir/page.php?a=1&b=2");
    EXPECT_EQ(url.hostHeader(), "www.partner.test:8080");
}

TEST(HttpUrl, BackslashesBecomeSlashesAndCredentialsAreSetApart)
{
    const HttpUrl url = Parse("http://joe:secret@www.partner.test\\links\\index.html");
    EXPECT_EQ(url.user, "joe");
    EXPECT_EQ(url.password, "secret");
    EXPECT_EQ(url.host, "www.partner.test");
    EXPECT_EQ(url.path, "/links/index.html");
    EXPECT_FALSE(url.absoluteTarget().contains("secret"));
}

TEST(HttpUrl, DefaultPortsFollowTheScheme)
{
    EXPECT_EQ(Parse("HTTPS://secure.test/").port, 443);
    EXPECT_EQ(Parse("https://secure.test/").hostHeader(), "secure.test:443");
    // A page address of another scheme is fetched over HTTP, from port 80 unless it names one.
    EXPECT_EQ(Parse("ftp://files.test/").port, 80);
    const HttpUrl previous = Parse("http://a.test:8081/");
    EXPECT_EQ(Parse("http://b.test/x", &previous).port, 80);
}

TEST(HttpUrl, RedirectToAnotherSchemeIsRefusedAndNamesIt)
{
    const HttpUrl previous = Parse("http://a.test:8081/dir/page.html");
    for (const char* location : {"ftp://files.test/x", "FTP://files.test:21/", "javascript:alert(1)",
                                 "data:text/html,<p>hi</p>", "mailto:me@a.test", "gopher://b.test/x"}) {
        const UrlResult refused = ParseRequestUrl(location, &previous);
        EXPECT_EQ(refused.failure.error, FetchError::InvalidUrl) << location;
        const QByteArray scheme = QByteArray(location).first(QByteArray(location).indexOf(':')).toLower();
        EXPECT_EQ(refused.failure.text, QStringLiteral("Redirect to a %1: address").arg(QString::fromLatin1(scheme)));
    }
    EXPECT_EQ(Parse("HTTPS://b.test/x", &previous).port, 443);
}

TEST(HttpUrl, LocationIsAbsoluteOnlyWithASchemeAtItsStart)
{
    const HttpUrl previous = Parse("https://a.test:8443/dir/page.html");
    // "://" in a query does not make a reference absolute.
    const HttpUrl query = Parse("/go?to=http://evil.test/", &previous);
    EXPECT_EQ(query.host, "a.test");
    EXPECT_EQ(query.path, "/go?to=http://evil.test/");
    // A network-path reference changes the host and keeps the scheme.
    const HttpUrl network = Parse("//cdn.test/x.html", &previous);
    EXPECT_EQ(network.host, "cdn.test");
    EXPECT_EQ(network.port, 443);
    EXPECT_EQ(network.path, "/x.html");
    // A scheme without "//" leaves a relative reference, as browsers take it.
    EXPECT_EQ(Parse("https:other.html", &previous).path, "/dir/other.html");
    EXPECT_EQ(Parse("https:other.html", &previous).host, "a.test");
    EXPECT_EQ(Parse("https:x.test:81/y://z", &previous).host, "a.test");
}

TEST(HttpUrl, TargetsArePercentEncodedAsBrowsersSendThem)
{
    EXPECT_EQ(Parse("http://a.test/caf\xc3\xa9 menu?q=a b&c=\"x\"").path, "/caf%C3%A9%20menu?q=a%20b&c=%22x%22");
    EXPECT_EQ(Parse("http://a.test/<a>^`{|}").path, "/%3Ca%3E%5E%60%7B%7C%7D");
    // What is already encoded, and what a target may hold, stays as it is.
    EXPECT_EQ(Parse("http://a.test/%20a;b=c,d@e:f!$&'()*+~[x]?y=1/2").path, "/%20a;b=c,d@e:f!$&'()*+~[x]?y=1/2");
    const HttpUrl previous = Parse("http://a.test/dir/page.html");
    EXPECT_EQ(Parse("new page.html", &previous).path, "/dir/new%20page.html");
    EXPECT_EQ(Parse("/a b", &previous).path, "/a%20b");
}

TEST(HttpUrl, Ipv6LiteralsKeepTheirBracketsWhereTheyAreWritten)
{
    const HttpUrl url = Parse("http://[::1]:8080/page");
    EXPECT_EQ(url.host, "[::1]");
    EXPECT_EQ(url.address(), "::1");
    EXPECT_EQ(url.port, 8080);
    EXPECT_EQ(url.hostHeader(), "[::1]:8080");
    EXPECT_EQ(url.absoluteTarget(), "http://[::1]:8080/page");
    EXPECT_EQ(url.displayUrl(), "http://[::1]:8080/page");
    EXPECT_EQ(Parse("http://joe@[2001:db8::7]?x").address(), "2001:db8::7");
    EXPECT_EQ(Parse("http://[2001:db8::7]").port, 80);
    const HttpUrl previous = Parse("http://a.test/");
    EXPECT_EQ(Parse("http://[::1]:81/next", &previous).address(), "::1");
    for (const char* bad : {"http://[::1/", "http://[zz::1]/", "http://[::1]x/", "http://[127.0.0.1]/", "http://[]/",
                            "http://[::1%25lo]/"})
        EXPECT_EQ(Refused(bad), FetchError::InvalidUrl) << bad;
}

TEST(HttpUrl, ProxyTargetAlwaysWritesThePort)
{
    EXPECT_EQ(Parse("http://www.partner.test/links.html").absoluteTarget(), "http://www.partner.test:80/links.html");
    EXPECT_EQ(Parse("http://www.partner.test:80/links.html").absoluteTarget(), "http://www.partner.test:80/links.html");
    EXPECT_EQ(Parse("http://www.partner.test:80/").hostHeader(), "www.partner.test");
}

TEST(HttpUrl, AuthorityEndsAtQueryOrFragment)
{
    EXPECT_EQ(Parse("http://www.partner.test?page=2").host, "www.partner.test");
    EXPECT_EQ(Parse("http://www.partner.test?page=2").path, "/?page=2");
    EXPECT_EQ(Parse("http://www.partner.test#top").path, "/");
}

TEST(HttpUrl, UnusableUrlsAreRefused)
{
    EXPECT_EQ(Refused("www.partner.test/links.html"), FetchError::InvalidUrl);
    EXPECT_EQ(Refused("http:///links.html"), FetchError::InvalidUrl);
    EXPECT_EQ(Refused("http://user@:81/"), FetchError::InvalidUrl);
    EXPECT_EQ(Refused("http://www.partner.test:8o/"), FetchError::InvalidUrl);
    EXPECT_EQ(Refused("http://www.partner.test:/"), FetchError::InvalidUrl);
    EXPECT_EQ(Refused("http://www.partner.test:70000/"), FetchError::InvalidUrl);
    EXPECT_EQ(Refused("http://www.partner.test:-1/"), FetchError::InvalidUrl);
}

TEST(HttpUrl, ControlCharactersCannotReachTheRequest)
{
    EXPECT_EQ(Refused("http://www.partner.test/a\r\nX-Injected: 1"), FetchError::InvalidUrl);
    EXPECT_EQ(Refused("http://www.partner.test/a\nb"), FetchError::InvalidUrl);
    EXPECT_EQ(Refused(QByteArrayView("http://www.partner.test/\0", 25)), FetchError::InvalidUrl);
    EXPECT_EQ(Refused("http://www.partner.test/\x7f"), FetchError::InvalidUrl);
    EXPECT_EQ(Refused("http://www.partner.test/\tx"), FetchError::InvalidUrl);
    const HttpUrl previous = Parse("http://a.test/");
    EXPECT_EQ(Refused("/next\r\nHost: evil.test", &previous), FetchError::InvalidUrl);
}

TEST(HttpUrl, RelativeLocationKeepsSchemeHostAndPort)
{
    const HttpUrl previous = Parse("https://a.test:8443/links/partners/page.html?x=1");
    const HttpUrl absolutePath = Parse("/moved/here.html", &previous);
    EXPECT_EQ(absolutePath.scheme, "https");
    EXPECT_EQ(absolutePath.host, "a.test");
    EXPECT_EQ(absolutePath.port, 8443);
    EXPECT_EQ(absolutePath.path, "/moved/here.html");
    EXPECT_EQ(Parse("other.html", &previous).path, "/links/partners/other.html");
    EXPECT_EQ(Parse("../up.html#frag", &previous).path, "/links/up.html");
    EXPECT_EQ(Parse("./a/./b/../c.html?q=a/b", &previous).path, "/links/partners/a/c.html?q=a/b");
    EXPECT_EQ(Parse("../../../../top.html", &previous).path, "/top.html");
    EXPECT_EQ(Parse("?page=2", &previous).path, "/links/partners/page.html?page=2");
    EXPECT_EQ(Parse("", &previous).path, "/links/partners/page.html?x=1");
    EXPECT_EQ(Parse("sub\\file.html", &previous).path, "/links/partners/sub/file.html");
}

TEST(HttpUrl, AbsoluteLocationReplacesEverything)
{
    const HttpUrl previous = Parse("http://a.test:8080/x/y");
    const HttpUrl next = Parse("http://b.test/z", &previous);
    EXPECT_EQ(next.host, "b.test");
    EXPECT_EQ(next.port, 80);
    EXPECT_EQ(next.path, "/z");
}

TEST(HttpUrl, DotSegments)
{
    EXPECT_EQ(RemoveDotSegments("/a/b/c/./../../g"), "/a/g");
    EXPECT_EQ(RemoveDotSegments("/a/b/.."), "/a/");
    EXPECT_EQ(RemoveDotSegments("/a/.."), "/");
    EXPECT_EQ(RemoveDotSegments("/a//b"), "/a//b");
    EXPECT_EQ(RemoveDotSegments("/a/b?x=/../y"), "/a/b?x=/../y");
}

}  // namespace
