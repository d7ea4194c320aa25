/*
 * Parses URLs with QUrl and compares them part by part rather than as text. Query and fragment
 * take no part in UrlBeginsWith.
 */
#include "core/site/SiteUrl.h"

#include <QUrl>

namespace {

int EffectivePort(const QUrl& url)
{
    const QString scheme = url.scheme();
    // Stays -1 for other schemes, so two such URLs that name no port still compare as equal. With
    // https, a missing port and an explicit 443 both give 443.
    int defaultPort = -1;
    if (scheme == u"http" || scheme == u"ws")
        defaultPort = 80;
    else if (scheme == u"https" || scheme == u"wss")
        defaultPort = 443;
    return url.port(defaultPort);
}

} // namespace

QString EngineUrlForm(const QString& url)
{
    return QUrl(url).toString(QUrl::FullyEncoded);
}

bool UrlBeginsWith(const QString& url, const QString& base)
{
    const QUrl page(url);
    const QUrl root(base);
    if (!page.isValid() || !root.isValid() || root.host().isEmpty())
        return false;
    return page.scheme() == root.scheme() &&
           page.host(QUrl::FullyEncoded) == root.host(QUrl::FullyEncoded) &&
           EffectivePort(page) == EffectivePort(root) &&
           page.path(QUrl::FullyEncoded).startsWith(root.path(QUrl::FullyEncoded));
}
