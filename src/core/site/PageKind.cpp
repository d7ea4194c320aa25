#include "core/site/PageKind.h"

#include "core/site/SiteUrl.h"
#include "core/text/AsciiText.h"

namespace {

// Pieces of frame URLs that never go into the address field: empty frames and the
// widgets of other sites that the game's pages embed (sharing, social network, its static
// content, advertising).
const QString FrameFilter[] = {
    QStringLiteral("javascript:false"), QStringLiteral("about:blank"),
    QStringLiteral("addthis.com"),      QStringLiteral("facebook.com"),
    QStringLiteral("fbcdn.net"),        QStringLiteral("doubleclick.net"),
};

bool IsFilteredFrame(const QString& url)
{
    for (const QString& piece : FrameFilter) {
        if (url.contains(piece))
            return true;
    }
    return false;
}

// The start page or the referral start page, in the form the browser reports URLs.
bool IsStartPage(const QString& url, const TSiteAddresses& site)
{
    return SameTextAscii(url, EngineUrlForm(site.SiteBaseURL)) ||
           (!site.ReferrerID.isEmpty() && SameTextAscii(url, EngineUrlForm(StartPageURL(site))));
}

} // namespace

QString StartPageURL(const TSiteAddresses& site)
{
    if (site.ReferrerID.isEmpty())
        return site.SiteBaseURL;
    return site.SiteBaseURL + QStringLiteral("?ref=") + site.ReferrerID;
}

QString CharacterPageURL(const QString& siteBaseURL, const QString& charName, const QString& piece)
{
    return siteBaseURL + QStringLiteral("char/") + charName + piece;
}

TPageClass ClassifyPage(const QString& url, const QString& documentUrl, const TSiteAddresses& site)
{
    const QString base = EngineUrlForm(site.SiteBaseURL);
    TPageClass page;
    page.ClearsCharacter = SameTextAscii(url, base) ||
                           SameTextAscii(url, base + QStringLiteral("characters/")) ||
                           SameTextAscii(url, EngineUrlForm(site.ForumsBaseURL)) ||
                           SameTextAscii(url, base + QStringLiteral("faq/")) ||
                           UrlBeginsWith(url, base + QStringLiteral("account/"));
    page.ShowsAddress = !IsFilteredFrame(url);

    if (!UrlBeginsWith(url, base))
        page.Kind = TPageKind::Other;
    // The report may name a frame, but the readers and the pre-fill work on the top document:
    // a page of another site that frames the game's pages must get neither the password nor
    // a say in the kill counts.
    else if (UrlBeginsWith(url, base + QStringLiteral("char/")))
        page.Kind = UrlBeginsWith(documentUrl, base) ? TPageKind::LocationPage : TPageKind::Other;
    else if (UrlBeginsWith(url, base + QStringLiteral("characters/")))
        page.Kind = TPageKind::CharacterSelection;
    else if (IsStartPage(url, site) && IsStartPage(documentUrl, site))
        page.Kind = TPageKind::StartPage;
    else
        page.Kind = TPageKind::SitePage;
    return page;
}
