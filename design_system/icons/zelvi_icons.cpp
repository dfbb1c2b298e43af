#include "design_system/icons/zelvi_icons.hpp"

#include <array>
#include <cstddef>
#include <functional>
#include <unordered_map>
#include <utility>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QSvgRenderer>

#include "design_system/tokens/zelvi_colors.hpp"

namespace design_system {

namespace {

using enum ZelviIcons;

constexpr std::array glyphs{
    IconGlyph{all, "grid_view_outlined", "outlined/grid_view"},
    IconGlyph{star, "star_outline", "outlined/star_outline"},
    IconGlyph{star_fill, "star", "filled/star"},
    IconGlyph{clock, "access_time_outlined", "outlined/access_time"},
    IconGlyph{breach, "gpp_bad_outlined", "outlined/gpp_bad"},
    IconGlyph{shield, "verified_user_outlined", "outlined/verified_user"},
    IconGlyph{shield_alert, "gpp_maybe_outlined", "outlined/gpp_maybe"},
    IconGlyph{duplicate, "content_copy_outlined", "outlined/content_copy"},
    IconGlyph{weak_key, "key_off_outlined", "outlined/key_off"},
    IconGlyph{twofa, "qr_code_2_outlined", "outlined/qr_code_2"},
    IconGlyph{expire, "timer_outlined", "outlined/timer"},
    IconGlyph{login, "login_outlined", "outlined/login"},
    IconGlyph{note, "sticky_note_2_outlined", "outlined/sticky_note_2"},
    IconGlyph{card, "credit_card_outlined", "outlined/credit_card"},
    IconGlyph{bank, "account_balance_outlined", "outlined/account_balance"},
    IconGlyph{identity, "person_outline", "outlined/person_outline"},
    IconGlyph{membership, "badge_outlined", "outlined/badge"},
    IconGlyph{server, "dns_outlined", "outlined/dns"},
    IconGlyph{database, "storage_outlined", "outlined/storage"},
    IconGlyph{wifi, "wifi_outlined", "outlined/wifi"},
    IconGlyph{license, "workspace_premium_outlined", "outlined/workspace_premium"},
    IconGlyph{passport, "airplane_ticket_outlined", "outlined/airplane_ticket"},
    IconGlyph{driver, "drive_eta_outlined", "outlined/drive_eta"},
    IconGlyph{mail, "mail_outline", "outlined/mail_outline"},
    IconGlyph{reward, "card_giftcard_outlined", "outlined/card_giftcard"},
    IconGlyph{permit, "assignment_outlined", "outlined/assignment"},
    IconGlyph{social, "shield_outlined", "outlined/shield"},
    IconGlyph{password, "password_outlined", "outlined/password"},
    IconGlyph{ssh_key, "vpn_key_outlined", "outlined/vpn_key"},
    IconGlyph{plus, "add", "outlined/add"},
    IconGlyph{search, "search_outlined", "outlined/search"},
    IconGlyph{eye, "visibility_outlined", "outlined/visibility"},
    IconGlyph{eye_off, "visibility_off_outlined", "outlined/visibility_off"},
    IconGlyph{copy, "content_copy_outlined", "outlined/content_copy"},
    IconGlyph{paste, "content_paste_outlined", "outlined/content_paste"},
    IconGlyph{check, "check", "outlined/check"},
    IconGlyph{close, "close", "outlined/close"},
    IconGlyph{chevron_right, "chevron_right", "outlined/chevron_right"},
    IconGlyph{chevron_left, "chevron_left", "outlined/chevron_left"},
    IconGlyph{chevron_down, "expand_more", "outlined/expand_more"},
    IconGlyph{chevron_up, "expand_less", "outlined/expand_less"},
    IconGlyph{edit, "edit_outlined", "outlined/edit"},
    IconGlyph{trash, "delete_outline", "outlined/delete_outline"},
    IconGlyph{external, "open_in_new", "outlined/open_in_new"},
    IconGlyph{settings, "settings_outlined", "outlined/settings"},
    IconGlyph{lock, "lock_outline", "outlined/lock"},
    IconGlyph{unlock, "lock_open_outlined", "outlined/lock_open"},
    IconGlyph{fingerprint, "fingerprint", "outlined/fingerprint"},
    IconGlyph{face_id, "face_outlined", "outlined/face"},
    IconGlyph{sync, "sync", "outlined/sync"},
    IconGlyph{cloud, "cloud_outlined", "outlined/cloud"},
    IconGlyph{device, "devices_outlined", "outlined/devices"},
    IconGlyph{tag, "local_offer_outlined", "outlined/local_offer"},
    IconGlyph{attach, "attach_file_outlined", "outlined/attach_file"},
    IconGlyph{arrow, "arrow_forward", "outlined/arrow_forward"},
    IconGlyph{home, "home_outlined", "outlined/home"},
    IconGlyph{refresh, "refresh", "outlined/refresh"},
    IconGlyph{info, "info_outlined", "outlined/info"},
    IconGlyph{alert, "warning_amber_outlined", "outlined/warning_amber"},
    IconGlyph{globe, "public_outlined", "outlined/public"},
    IconGlyph{history, "history", "outlined/history"},
    IconGlyph{bell, "notifications_outlined", "outlined/notifications"},
    IconGlyph{qr, "qr_code_2", "filled/qr_code_2"},
    IconGlyph{camera, "photo_camera_outlined", "outlined/photo_camera"},
    IconGlyph{ai, "auto_awesome_outlined", "outlined/auto_awesome"},
    IconGlyph{import_icon, "file_download_outlined", "outlined/file_download"},
    IconGlyph{export_icon, "file_upload_outlined", "outlined/file_upload"},
    IconGlyph{language, "language", "outlined/language"},
    IconGlyph{moon, "dark_mode_outlined", "outlined/dark_mode"},
    IconGlyph{browser, "web_outlined", "outlined/web"},
    IconGlyph{biometric, "fingerprint", "outlined/fingerprint"},
    IconGlyph{dots, "keyboard_control", "outlined/more_horiz"},
    IconGlyph{folder, "folder_outlined", "outlined/folder"},
    IconGlyph{people, "people_outline", "outlined/people_outline"},
    IconGlyph{favorite, "favorite_border", "outlined/favorite_border"},
    IconGlyph{shield_tab, "shield_outlined", "outlined/shield"},
    IconGlyph{text, "text_fields_outlined", "outlined/text_fields"},
    IconGlyph{drag_handle, "drag_indicator", "outlined/drag_indicator"},
};

QString resource_path(const IconGlyph& glyph) {
  return QStringLiteral(":/zelvi_icons/") + QString::fromLatin1(glyph.resource.data(), glyph.resource.size()) +
         QStringLiteral(".svg");
}

}  // namespace

std::span<const IconGlyph> icon_glyphs() noexcept { return glyphs; }

const IconGlyph& glyph_of(ZelviIcons icon) noexcept { return glyphs[static_cast<std::size_t>(icon)]; }

namespace {

// A glyph as drawn: its mask at one size in device pixels, tinted one colour.
struct TintedGlyph {
  ZelviIcons icon;
  QSize pixels;
  qreal ratio;
  QRgba64 color;
  bool operator==(const TintedGlyph& other) const noexcept {
    return icon == other.icon && pixels == other.pixels && ratio == other.ratio && color == other.color;
  }
};

struct TintedGlyphHash {
  std::size_t operator()(const TintedGlyph& glyph) const noexcept {
    std::size_t hash = std::hash<int>{}(static_cast<int>(glyph.icon));
    const auto mix = [&hash](std::size_t value) { hash ^= value + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2); };
    mix(std::hash<int>{}(glyph.pixels.width()));
    mix(std::hash<int>{}(glyph.pixels.height()));
    mix(std::hash<qreal>{}(glyph.ratio));
    mix(std::hash<quint64>{}(static_cast<quint64>(glyph.color)));
    return hash;
  }
};

// The glyphs drawn lately, each made once: a list paints the same few at
// the same sizes in every frame of its entrance, and each one parsed its
// SVG file and rendered it again (2-5 ms of each frame). Per thread, as
// images may be painted on any; emptied whole when full.
constexpr std::size_t tinted_glyphs_kept = 256;

QImage render_tinted(ZelviIcons icon, QSize pixels, qreal ratio, const QColor& color) {
  QSvgRenderer renderer(resource_path(glyph_of(icon)));
  if (!renderer.isValid()) return {};
  // The glyphs are black shapes; they are drawn into a mask at device
  // resolution and tinted, so that any colour (and alpha) comes out exact.
  QImage mask(pixels, QImage::Format_ARGB32_Premultiplied);
  mask.fill(Qt::transparent);
  {
    QPainter mask_painter(&mask);
    mask_painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&mask_painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
    mask_painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    mask_painter.fillRect(mask.rect(), color);
  }
  mask.setDevicePixelRatio(ratio);
  return mask;
}

}  // namespace

bool paint_icon(QPainter& painter, ZelviIcons icon, const QRectF& box, const QColor& color) {
  if (box.isEmpty()) return false;
  const qreal ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
  const QSize pixels = (box.size() * ratio).toSize().expandedTo(QSize(1, 1));
  thread_local std::unordered_map<TintedGlyph, QImage, TintedGlyphHash> drawn;
  const TintedGlyph key{icon, pixels, ratio, color.rgba64()};
  auto found = drawn.find(key);
  if (found == drawn.end()) {
    QImage mask = render_tinted(icon, pixels, ratio, color);
    if (mask.isNull()) return false;
    if (drawn.size() >= tinted_glyphs_kept) drawn.clear();
    found = drawn.emplace(key, std::move(mask)).first;
  }
  painter.drawImage(box.topLeft(), found->second);
  return true;
}

QColor ambient_icon_color(const QWidget* widget) noexcept { return to_qcolor(zelvi(widget).text_secondary); }

}  // namespace design_system
