#pragma once

#include <QString>

// The addresses of the game that decide what a completed page is, as the settings hold them.
struct TSiteAddresses
{
    QString SiteBaseURL;
    QString ForumsBaseURL;
    // The referral id that the start page may carry ("?ref=" and the id); empty: none.
    QString ReferrerID;
};

// What the program does with a page the browser completed.
enum class TPageKind
{
    // A character page of the site with the site's page as the top document: the kill
    // recorder reads it.
    LocationPage,
    // The site's character list.
    CharacterSelection,
    // The start page (or the referral start page), in the top document as well: the login
    // form may be filled.
    StartPage,
    // Any other page of the site.
    SitePage,
    // A page of another site, or one of the game's pages framed by another site: neither
    // counts kills nor gets the login.
    Other
};

struct TPageClass
{
    TPageKind Kind = TPageKind::Other;
    // The site's own start, character list, FAQ and account pages and the forums: the player
    // has left the character.
    bool ClearsCharacter = false;
    // Empty frames and the embedded widgets of other sites never show in the address field.
    bool ShowsAddress = true;
};

// The page the program starts on: the start page, or the referral start page with a referrer.
QString StartPageURL(const TSiteAddresses& site);

// A page of a character: "char/", the character's id and piece (e.g. "/inventory/") below the
// site base URL.
QString CharacterPageURL(const QString& siteBaseURL, const QString& charName, const QString& piece);

// url is the page the browser reports (a frame's or the top document's), documentUrl the top
// document's; both in the form the browser reports URLs.
TPageClass ClassifyPage(const QString& url, const QString& documentUrl, const TSiteAddresses& site);
