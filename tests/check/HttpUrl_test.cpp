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

TEST(HttpUrl, DefaultPortsFollowTheSchemeOrThePreviousRequest)
{
    EXPECT_EQ(Parse("HTTPS://secure.test/").port, 443);
    EXPECT_EQ(Parse("https://secure.test/").hostHeader(), "secure.test:443");
    EXPECT_EQ(Parse("ftp://files.test/").port, 80);
    const HttpUrl previous = Parse("http://a.test:8081/");
    EXPECT_EQ(Parse("gopher://b.test/x", &previous).port, 8081);
    EXPECT_EQ(Parse("http://b.test/x", &previous).port, 80);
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
    // Bytes above 127 and blanks are sent as stored.
    EXPECT_EQ(Parse("http://a.test/caf\xc3\xa9 menu").path, "/caf\xc3\xa9 menu");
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
