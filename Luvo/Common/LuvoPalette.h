// The application's shared colours (red, green, blue and alpha out of 255), named by what they
// colour, and the hairline width. A colour one screen alone uses is named in that screen's file.
#pragma once

#include <QColor>

namespace LuvoPalette {

inline const QColor kAccent{96, 184, 234}; // selected tabs, focus bars, confirm titles, capsules, progress
inline const QColor kDarkText{71, 71, 71};
inline const QColor kSecondaryText{129, 129, 129};
inline const QColor kDimText{169, 169, 169};  // times, counts, empty-list notes, placeholders, idle tab titles
inline const QColor kHairline{222, 222, 222}; // rules and borders
inline constexpr double kHairlineWidth = 0.6;
inline const QColor kWarningRed{252, 64, 52};
inline const QColor kBadgePink{255, 116, 224}; // with white text
inline const QColor kScreenBackground{247, 247, 247};
inline const QColor kListBackground{240, 240, 240}; // behind grouped lists and compose areas
inline const QColor kDimmingOverlay{0, 0, 0, 128};  // over what a pop-up or mask covers

// Greys of text, by what the text is.
inline const QColor kMenuText{70, 70, 70};                           // the audience rows' buttons and menus
inline const QColor kBodyText{72, 72, 72};                           // chat messages, the publish sheet's choices
inline const QColor kStrongText{80, 80, 80};                         // list buttons' titles, form labels
inline const QColor kPanelText{90, 90, 90};                          // the room's tabs, bar buttons and dialog texts
inline const QColor kDescriptionText{120, 120, 120};                 // descriptions and plain buttons under forms
inline const QColor kCaptionText{122, 122, 122};                     // captions and prices of rows
inline const QColor kReplyText = QColor::fromRgbF(0.51, 0.51, 0.51); // a post's replies and comments
inline const QColor kNoteText{150, 150, 150};                        // notes, hints and names beside the main text
inline const QColor kLightText{170, 170, 170};       // the platform's light grey: footers, disabled titles
inline const QColor kPlaceholderText{180, 180, 180}; // a text view's placeholder
inline const QColor kMuted{197, 197, 197}; // what has ended or cannot be chosen, ranks past three, faint rules

// Backgrounds, fills and borders.
inline const QColor kTitleBand{241, 241, 243};       // the band behind a card's or a dialog's title
inline const QColor kSheetBackground{242, 242, 242}; // the room's pages and the sheets pushed from it
inline const QColor kFormBackground{243, 243, 243};  // the account screens (login, registration, recharge)
inline const QColor kTrayBackground{244, 244, 244};  // emoticon trays and the message screens
inline const QColor kPanelBackground{245, 245, 245}; // list screens and panels over the room
inline const QColor kBarBackground{250, 250, 250};   // bottom bars and tab strips
inline const QColor kControlBorder{200, 200, 200};   // around text fields and outlined buttons
inline const QColor kDarkMenu{40, 40, 40, 230};      // drop-down rows and panels over the video

// Black shades over pictures and video, lightest first.
inline const QColor kSoftOverlay{0, 0, 0, 80};   // under a drop-down menu or a small pop-up
inline const QColor kLightShade{0, 0, 0, 90};    // under captions on pictures
inline const QColor kMaskShade{0, 0, 0, 100};    // behind small dialogs and capsules
inline const QColor kControlShade{0, 0, 0, 110}; // behind buttons and bars on pictures and video
inline const QColor kBarShade{0, 0, 0, 150};     // the HD viewer's bars over the full-screen video
inline const QColor kBubbleShade{0, 0, 0, 170};  // bubbles and guides over the room
inline const QColor kHeavyShade{0, 0, 0, 200};   // menus and panels that cover the video

// Colours that mean something.
inline const QColor kPrice{248, 136, 23};       // prices and balances in coins
inline const QColor kPrettyNumber{230, 114, 0}; // a pretty (chosen) user number
inline const QColor kReward{255, 90, 140};      // rewards given to a post
inline const QColor kCouponText{155, 44, 47};   // a coupon's rate
inline const QColor kRoomAction{255, 96, 128};  // the room's calls to act: the gift button, the follow prompt's confirm
inline const QColor kPacketRed{214, 56, 48};    // a red packet's face
inline const QColor kPacketGold{255, 214, 120}; // titles on a red packet's face
inline const QColor kPacketButton{230, 70, 60}; // the button that sends a red packet
inline const QColor kPacketText{230, 80, 60};   // sums and gifts won from red packets
inline const QColor kBannerHighlight{255, 0, 153}; // names and gifts in the moving award and song banners

} // namespace LuvoPalette
