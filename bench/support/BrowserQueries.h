#pragma once

// The queries the browser writes (search field, tag and rating filters, type facets, colour
// search, caches, the tag upgrade), one of each shape, for the query benchmarks. Every benchmark
// that times queries runs and prints all of them: the compound ones are the slow ones.

struct BrowserQuery {
    const char* label;
    const char* text;
};

inline constexpr BrowserQuery kBrowserQueries[] = {
    {"all images", "(kMDItemContentTypeTree == \"public.image\") && (kMDItemSupportFileType != MDSystemFile)"},
    {"tag or keyword", "(((kXVUserTags == \"beach\"cd) || (kMDItemKeywords == \"beach\"cd)) && "
                       "(kMDItemSupportFileType != MDSystemFile))"},
    {"tag: word", "((kMDItemXVUserTags == \"beach\"cd || kMDItemKeywords == \"beach\"cd))"},
    {"exclude tag", "((kXVUserTags != \"beach\"cd && kMDItemKeywords != \"beach\"cd))"},
    {"search word", "(kMDItemDisplayName == \"*cat*\"cd || * == \"cat*\"cdw || kMDItemTextContent == \"cat*\"cdw)"},
    {"any attribute", "(* == \"*trip*\"cd)"},
    {"short word", "(kMDItemDisplayName == \"b*\"cd)"},
    {"name: word", "(kMDItemDisplayName == \"*12*\"cd)"},
    {"extension", "(kMDItemFSName == \"*.jpg\"c)"},
    {"rating", "(kMDItemStarRating >=4)"},
    {"date window", "(kMDItemContentModificationDate > $time.now(-950400) && "
                    "kMDItemContentModificationDate < $time.now(-86400))"},
    {"kind", "(kMDItemKind == \"JPEG image\")"},
    {"type", "(kMDItemContentType == \"public.png\")"},
    {"excluded type tree", "(kMDItemContentTypeTree != public.image)"},
    {"colour index", "(kNembicPalette == \"*.12.*\")"},
    {"tagged only", "((kXVUserTags == *) || (kMDItemKeywords == *))"},
    {"tag upgrade", "((kXVUserTags == *) && (kMDItemXVUserTags != *))"},
    {"rating cache", "(kMDItemStarRating == *)"},
    {"images without a palette", "(kMDItemContentTypeTree == \"public.image\") && (kNembicPalette != *)"},
    {"folder search", "(kMDItemContentType == \"public.folder\") && (kMDItemSupportFileType != MDSystemFile) && "
                      "(kMDItemDisplayName == \"*pic*\"cd)"},
};
