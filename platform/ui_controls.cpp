// Controls of the user-interface layer: their widgets, values, attributes, list items and
// table cells.
#include "platform/clock.h"
#include "platform/ui_internal.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>

namespace ui_detail {

namespace {

// Display text reaches the widget through VersEcran; keeping the original bytes under this role
// lets GetLabelFromIndex and GetTableCellVal return exactly what the program set, without
// converting the display text back.
constexpr int RoleBrut = RoleTexteBrut;         // item label or cell text, Windows-1252
constexpr int RoleValeur = Qt::UserRole + 1;    // item value (int or Windows-1252 bytes)
// Boolean flag set beside RoleValeur: true when RoleValeur holds the bytes of a text value, false
// when it holds an int. The GetValueFromIndex overloads check it to refuse a value of the other
// type.
constexpr int RoleValeurTexte = Qt::UserRole + 2;

// The size is passed explicitly, so bytes after an embedded '\0' are kept as well.
QByteArray Octets(const std::string &s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); }
// Reverse of Octets. A variant without a byte array, such as a role never set, gives an empty byte
// array and so an empty string.
std::string Chaine(const QVariant &v) {
    const QByteArray b = v.toByteArray();
    return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

// Copies at most taille - 1 bytes and always terminates, cutting long texts without error. For
// example, "Volts" into 4 bytes gives "Vol". A null destination or a zero size writes nothing.
void Copier(const std::string &s, char *dest, std::size_t taille) {
    if (!dest || taille == 0) return;
    const std::size_t n = std::min(s.size(), taille - 1);
    std::memcpy(dest, s.data(), n);
    dest[n] = '\0';
}

// The list-box escape sequence ESC "vline" draws a vertical rule between two parts of a line
// (the status list separates the time from the message with it).
const QString SeparateurVertical = QStringLiteral("\x1bvline");

// Item delegate of list boxes. It draws an item whose text holds the separator as two texts with a
// vertical line between them. Any other item is painted by the base delegate.
class DelegueSeparateur : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *peintre, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override {
        const QString texte = index.data(Qt::DisplayRole).toString();
        const qsizetype pos = texte.indexOf(SeparateurVertical);
        if (pos < 0) {
            QStyledItemDelegate::paint(peintre, option, index);
            return;
        }
        // The style paints the item's background, selection and focus with the text cleared, so
        // the raw text and its escape sequence are never drawn as they stand.
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        opt.text.clear();
        const QWidget *w = option.widget;
        QStyle *style = w ? w->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, peintre, w);
        const QRect zone = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, w);
        // The text is split at the first separator only. A later separator stays inside the right
        // part and is drawn as ordinary text.
        const QString gauche = texte.left(pos);
        const QString droite = texte.mid(pos + SeparateurVertical.size());
        const int largeur_gauche = opt.fontMetrics.horizontalAdvance(gauche);
        // The rule sits 6 px past the left text, and the right text starts 12 px past it, so the
        // rule is centred in the gap. For example, with the zone at x = 4 and a left text 50 px
        // wide, the rule is at 60 and the right text starts at 66.
        const int x_trait = zone.left() + largeur_gauche + 6;
        // The pen changes below are undone by restore(), so later items painted with the same
        // painter keep its previous state.
        peintre->save();
        // Both texts follow the selection colour so they stay readable on the highlight; the rule
        // itself uses the palette's Mid colour.
        const bool choisi = opt.state & QStyle::State_Selected;
        peintre->setPen(opt.palette.color(choisi ? QPalette::HighlightedText : QPalette::Text));
        peintre->drawText(zone.adjusted(0, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, gauche);
        peintre->setPen(opt.palette.color(QPalette::Mid));
        peintre->drawLine(x_trait, zone.top(), x_trait, zone.bottom());
        peintre->setPen(opt.palette.color(choisi ? QPalette::HighlightedText : QPalette::Text));
        peintre->drawText(zone.adjusted(largeur_gauche + 12, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                          droite);
        peintre->restore();
    }
};

// A table that does not repaint its scroll bars at every layout pass. Each added or removed
// row makes one, and the scroll area then raises both scroll bars over their siblings, which
// repaints them whole (with everything under them) although nothing overlaps them. The pass
// runs with the scroll bars' frames not taking updates, as setUpdatesEnabled(false) does but
// without the full repaint it makes when updates come back; a frame the pass moved, resized,
// showed or hid is repainted after it, and a scroll bar whose range or position changes
// repaints itself as always.
class Tableau : public QTableWidget {
public:
    using QTableWidget::QTableWidget;

protected:
    // Runs each time the view lays out its headers and scroll bars, for example after rows are
    // inserted or removed. The frames are held back only for the duration of the base class pass.
    void updateGeometries() override {
        struct Cadre {
            QWidget *w;
            QRect place;
            bool visible = false;
            // Only frames disabled by this pass are re-enabled afterwards, so a frame held back
            // elsewhere is left as it was.
            bool retenu = false;  // its updates were held back here
        };
        // The frames are the parents of the two scroll bars, as the scroll area places them. When
        // both scroll bars share one parent, the second entry finds it already disabled and skips
        // it, so that frame is handled once.
        Cadre cadres[] = {{horizontalScrollBar()->parentWidget(), {}}, {verticalScrollBar()->parentWidget(), {}}};
        for (Cadre &c : cadres) {
            // A missing parent is skipped. So is the table itself, whose updates must keep
            // flowing, and so is a frame whose updates are already off.
            if (!c.w || c.w == this || c.w->testAttribute(Qt::WA_UpdatesDisabled)) continue;
            // Geometry and visibility are recorded before the pass so that the loop below can tell
            // whether the pass moved, resized, showed or hid the frame.
            c.place = c.w->geometry();
            c.visible = c.w->isVisible();
            c.retenu = true;
            c.w->setAttribute(Qt::WA_UpdatesDisabled, true);
        }
        QTableWidget::updateGeometries();
        for (Cadre &c : cadres) {
            if (!c.retenu) continue;
            // Clearing the attribute directly re-enables updates without the whole-frame repaint
            // that setUpdatesEnabled(true) would schedule.
            c.w->setAttribute(Qt::WA_UpdatesDisabled, false);
            if (c.w->geometry() != c.place || c.w->isVisible() != c.visible) c.w->update();
        }
    }
};

// A lamp: a disc lit in its colour when the value is not 0.
class Voyant : public QWidget {
public:
    // Keeps room for a disc at least 14 px wide.
    Voyant(QColor couleur, QWidget *parent) : QWidget(parent), couleur_(couleur) {
        setMinimumSize(16, 16);
    }
    // update() schedules a repaint, so the new state is drawn at the next paint event rather than
    // at once.
    void Allumer(bool on) {
        allume_ = on;
        update();
    }
    bool Allume() const { return allume_; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The diameter leaves 2 px so the 1 px outline fits. For example, a 22×22 widget gives d =
        // 20 and a disc at (1, 1) sized 20×20, centred.
        const int d = std::min(width(), height()) - 2;
        const QRect r((width() - d) / 2, (height() - d) / 2, d, d);
        p.setPen(QPen(Qt::darkGray, 1));
        // An unlit lamp shows its colour at a quarter of its brightness (darker(400)), so its hue
        // still shows.
        p.setBrush(allume_ ? couleur_ : couleur_.darker(400));
        p.drawEllipse(r);
    }

private:
    QColor couleur_;
    bool allume_ = false;
};

// Null when the widget is not a lamp.
Voyant *CommeVoyant(QWidget *w) { return dynamic_cast<Voyant *>(w); }

// A real numeric: the value is kept as its data type holds it (a float numeric in single
// precision, as a float variable would) and shown in its format, always in the C locale:
// - fixed: `precision` digits after the point; the field holds its value to those digits, so
//   the value read is the number shown;
// - scientific: one digit, the point, `precision` digits and the exponent ("1.235e+07");
// - general: `precision` significant digits, in fixed or scientific notation, whichever is
//   shorter.
// In the last two the display rounds and the value stays whole: 12345678 typed in a
// scientific field with three decimals shows "1.235e+07" and reads back 12345678. A text is
// read again only when the operator changed it, so leaving the field keeps the value.
class ChampReel : public QAbstractSpinBox {
public:
    enum class Format { Fixe, General, Scientifique };

    // Precision is held to 0..17, and to at least 1 for the general format. For example, 25
    // becomes 17, and 0 in a general field becomes 1.
    ChampReel(Format format, int precision, bool simple)
        : format_(format), precision_(std::clamp(precision, format == Format::General ? 1 : 0, 17)),
          simple_(simple) {
        // On Enter or on leaving the field, a changed text that reads as a number becomes the
        // value. Otherwise the shown text is restored from the kept value, which undoes half-typed
        // input such as "1e".
        connect(this, &QAbstractSpinBox::editingFinished, this, [this] {
            if (const auto v = Saisie()) Changer(*v);
            else Afficher();
        });
    }

    // Called when the operator changes the value (typing or stepping), not for Fixer.
    std::function<void()> quand_change;

    // Always the kept value: bounded, and in single precision for a float field.
    double Valeur() const { return valeur_; }
    // The program's value, bounded and taken as the field holds it; redrawn only when the
    // text changes (indicators refreshed at every sample).
    void Fixer(double v) {
        // Never calls quand_change, so a value the program writes raises no event. The comparison
        // is made with the last text shown, so text the operator is typing but has not committed
        // is kept when the new value would show the same text.
        valeur_ = Tenue(v);
        if (Texte(valeur_) != texte_) Afficher();
    }
    void FixerBornes(double mini, double maxi) {
        // A float field rounds its bounds to single precision, so they compare like values held in
        // a float. The current value is then bounded again through Fixer.
        mini_ = simple_ ? static_cast<float>(mini) : mini;
        maxi_ = simple_ ? static_cast<float>(maxi) : maxi;
        Fixer(valeur_);
    }
    void FixerPas(double pas) { pas_ = pas; }

protected:
    // Steps from the text the operator typed when it is a new number, otherwise from the kept
    // value; Tenue then bounds the result. For example, value 2 and step 0.5 give 2.5, then 3. The
    // text is selected so the next key replaces it.
    void stepBy(int pas) override {
        Changer(Saisie().value_or(valeur_) + pas * pas_);
        selectAll();
    }
    // The comparisons are negated so that a NaN value, which compares false with everything,
    // leaves both arrows enabled.
    StepEnabled stepEnabled() const override {
        if (isReadOnly()) return StepNone;
        StepEnabled e = StepNone;
        if (!(valeur_ >= maxi_)) e |= StepUpEnabled;
        if (!(valeur_ <= mini_)) e |= StepDownEnabled;
        return e;
    }
    // Keys that cannot lead to a number are refused; a number being written is let through.
    QValidator::State validate(QString &t, int &) const override {
        // A complete number is Acceptable. Prefixes such as "-", "1.", "1e+" or an empty text are
        // Intermediate, so typing can go on. Anything else, such as "1x", is Invalid and the key
        // is refused.
        if (Nombre(t)) return QValidator::Acceptable;
        static const QRegularExpression debut(QStringLiteral(R"(^\s*[+-]?\d*\.?\d*([eE][+-]?\d*)?\s*$)"));
        return debut.match(t).hasMatch() ? QValidator::Intermediate : QValidator::Invalid;
    }

private:
    // The number `t` gives in the field's data type, before bounds and format; nothing when
    // `t` is not a finite number written in the C locale.
    std::optional<double> Nombre(const QString &t) const {
        QByteArray b = t.trimmed().toLatin1();
        // from_chars does not accept a leading '+', so it is removed. "+-5" keeps it, so the parse
        // then fails.
        if (b.startsWith('+') && !b.startsWith("+-")) b.remove(0, 1);  // "+5", not "+-5"
        const char *debut = b.constData();
        const char *fin = debut + b.size();
        double d = 0;
        // The whole text must be consumed: "5abc" is refused. "inf" and "nan" parse but are
        // refused as not finite. Out-of-range texts such as "1e400" fail with an error code.
        const auto r = std::from_chars(debut, fin, d);
        if (b.isEmpty() || r.ec != std::errc() || r.ptr != fin || !std::isfinite(d)) return std::nullopt;
        // Within the range of a float, the text itself is rounded to the nearest float; beyond
        // it, the field's bounds will hold the double.
        if (float f = 0; simple_ && std::fabs(d) >= FLT_MIN && std::fabs(d) <= FLT_MAX &&
                         std::from_chars(debut, fin, f).ec == std::errc())
            d = f;
        return d;
    }

    // What the operator typed, when the text is no longer the one shown and reads as a number.
    std::optional<double> Saisie() const {
        // Comparing with texte_ means that a field left without typing yields nothing, so the kept
        // value stays whole even when the display rounds it.
        const QString t = lineEdit()->text();
        return t == texte_ ? std::nullopt : Nombre(t);
    }

    // The value as the field keeps it: bounded, to its decimals when fixed, in its data type.
    double Tenue(double v) const {
        // NaN is left as it is rather than passed to clamp. Infinities are held to the bounds:
        // with the default bounds, +inf becomes 1e300.
        v = std::isnan(v) ? v : std::clamp(v, mini_, maxi_);
        if (format_ == Format::Fixe && std::isfinite(v)) {
            // A small negative value shown as zero is zero, not "-0.00".
            const double montre = Nombre(Texte(v)).value_or(v);
            return montre == 0.0 ? 0.0 : montre;
        }
        // The general and scientific formats keep every digit, reduced only to single precision
        // for a float field.
        return simple_ ? static_cast<float>(v) : v;
    }

    QString Texte(double v) const {
        if (std::isnan(v)) return QStringLiteral("NaN");
        // Enough for a fixed double of 1e308 with its 17 decimals.
        char tampon[400];
        // The precision means decimals after the point in fixed and scientific, and significant
        // digits in general.
        const auto forme = format_ == Format::Fixe          ? std::chars_format::fixed
                           : format_ == Format::Scientifique ? std::chars_format::scientific
                                                             : std::chars_format::general;
        const auto r = std::to_chars(tampon, tampon + sizeof tampon, v, forme, precision_);
        // A failed conversion shows an empty text.
        return QString::fromLatin1(tampon, r.ec == std::errc() ? r.ptr - tampon : 0);
    }

    void Afficher() {
        // texte_ records the exact text shown; Saisie compares against it to tell whether the
        // operator typed something.
        texte_ = Texte(valeur_);
        lineEdit()->setText(texte_);
    }

    // Shared by typing and stepping. The event fires only when the kept value really changes. For
    // example, stepping up at the maximum gives the same value and sends nothing. Two NaNs count
    // as equal here because NaN == NaN is false.
    void Changer(double v) {
        const double avant = valeur_;
        valeur_ = Tenue(v);
        Afficher();
        const bool pareil = valeur_ == avant || (std::isnan(valeur_) && std::isnan(avant));
        if (!pareil && quand_change) quand_change();
    }

    Format format_;
    int precision_;
    bool simple_;  // a float numeric
    double valeur_ = 0.0;
    // These bounds apply until FixerBornes sets the control's own.
    double mini_ = -1e300, maxi_ = 1e300;
    double pas_ = 1.0;
    QString texte_;
};

// Null when the widget is not a real numeric field; integer numerics are plain QSpinBox widgets.
ChampReel *CommeReel(QWidget *w) { return dynamic_cast<ChampReel *>(w); }

// A real value read as an int: its integer part, held within the int's range (NaN gives 0).
int EntierTronque(double v) {
    if (std::isnan(v)) return 0;
    // The cast truncates toward zero after clamping. For example, 3.9 gives 3, -3.9 gives -3, and
    // 1e12 gives INT_MAX.
    return static_cast<int>(std::clamp(v, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

// Geometry and label of a control: `cadre` holds the label and the widget.
QWidget *Encadrer(Controle &c, const DefControle &def, QWidget *parent, QWidget *widget,
                  const std::string &position_defaut) {
    // The resource file's position wins over the kind's default.
    const std::string pos = def.position_libelle.empty() ? position_defaut : def.position_libelle;
    // With no label or position "none", the widget itself takes the control's rectangle, no frame
    // is made and c.etiquette is not set.
    if (c.libelle.empty() || pos == "none") {
        widget->setParent(parent);
        widget->setGeometry(def.gauche, def.haut, def.largeur, def.hauteur);
        return widget;
    }
    auto *cadre = new QWidget(parent);
    cadre->setGeometry(def.gauche, def.haut, def.largeur, def.hauteur);
    auto *etiquette = new QLabel(LibelleAvecRaccourci(c.libelle), cadre);
    // The buddy makes the label's mnemonic move focus to the widget.
    etiquette->setBuddy(widget);
    // Kept so that ATTR_LABEL_TEXT can later change the text of this label.
    c.etiquette = etiquette;
    QBoxLayout *l;
    // The stretch factor gives the spare width to the widget for "left", and to the label for
    // "right", where the label follows the widget.
    if (pos == "left" || pos == "right") {
        l = new QHBoxLayout(cadre);
        if (pos == "left") {
            l->addWidget(etiquette);
            l->addWidget(widget, 1);
        } else {
            l->addWidget(widget);
            l->addWidget(etiquette, 1);
        }
    } else {
        // Every position other than "left" and "right", "top" included, stacks the label above the
        // widget.
        l = new QVBoxLayout(cadre);
        l->setSpacing(2);
        l->addWidget(etiquette);
        l->addWidget(widget, 1);
    }
    // Zero margins make the label and widget fill the frame's rectangle exactly.
    l->setContentsMargins(0, 0, 0, 0);
    return cadre;
}

// ---- values of rings and valued switches: integers, texts, single-precision numbers ----

// An item's value as the resource file writes it, for a control whose `value_type` is
// `type` ("int", "string" or "float").
Element ElementDeJson(const QString &type, const QJsonValue &valeur) {
    Element e;
    // An absent or unknown type is taken as "int". QJsonValue::toInt gives 0 for a value that is
    // not a whole number, so 2.5 becomes 0.
    if (type == "string") {
        e.valeur_texte = true;
        e.valeur_chaine = DepuisEcran(valeur.toString());
    } else if (type == "float") {
        e.valeur_reelle = true;
        // Stored in single precision: 0.1 is kept as 0.1f, which MemeValeur then compares against.
        e.valeur_reel = static_cast<float>(valeur.toDouble());
    } else {
        e.valeur_entier = valeur.toInt();
    }
    return e;
}

// A valued binary switch (`value_type` given): its off and its on position as two items.
void RemplirPositions(Controle &c, const QJsonObject &o) {
    const QString type = o.value("value_type").toString();
    // Without value_type the switch has no items. SetCtrlVal, GetCtrlVal and the creation code all
    // test c.elements.empty() to tell a plain switch from a valued one.
    if (type.isEmpty()) return;
    c.valeur_texte = type == "string";
    // Item 0 is the off value and item 1 the on value, matching the slider positions 0 and 1 that
    // PositionCourante reads.
    for (const char *cle : {"off_value", "on_value"}) c.elements.push_back(ElementDeJson(type, o.value(cle)));
    // Labels come from texte_off and texte_on, which must be filled before this call.
    c.elements[0].libelle = c.texte_off;
    c.elements[1].libelle = c.texte_on;
}

void RemplirElements(Controle &c, const DefControle &def) {
    const QString type = def.brut.value("value_type").toString();
    c.valeur_texte = type == "string";
    c.valeur_reelle = type == "float";
    // A missing "items" array gives no items. The items keep the order of the resource file, so
    // its first item has index 0.
    for (const QJsonValue &v : def.brut.value("items").toArray()) {
        const QJsonObject o = v.toObject();
        Element e = ElementDeJson(type, o.value("value"));
        e.libelle = DepuisEcran(o.value("label").toString());
        c.elements.push_back(std::move(e));
    }
}

// The slider of a slide control: a click beside the handle puts it at the position clicked (the
// handle is still dragged as usual), as the slides of instrument panels do.
class CurseurCliquable : public QSlider {
public:
    using QSlider::QSlider;

protected:
    // Right and middle clicks, and clicks on the handle itself, go to QSlider, so dragging works
    // as usual.
    void mousePressEvent(QMouseEvent *e) override {
        if (e->button() != Qt::LeftButton) return QSlider::mousePressEvent(e);
        QStyleOptionSlider opt;
        initStyleOption(&opt);
        const QPoint clic = e->position().toPoint();
        const QRect poignee = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
        if (poignee.contains(clic)) return QSlider::mousePressEvent(e);
        const QRect sillon = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
        const bool horizontal = orientation() == Qt::Horizontal;
        const int taille_poignee = horizontal ? poignee.width() : poignee.height();
        // Positions are measured from half a handle into the groove, across the groove length less
        // one handle, so the handle's centre lands under the click. For example, a 44 px groove
        // with a 10 px handle gives a start of 5 and a span of 34; a click at x = 22 is 17 px in,
        // halfway.
        const int debut = (horizontal ? sillon.x() : sillon.y()) + taille_poignee / 2;
        const int etendue = (horizontal ? sillon.width() : sillon.height()) - taille_poignee;
        // setValue emits valueChanged, so a click beside the handle sends the control's events
        // like a drag does.
        setValue(QStyle::sliderValueFromPosition(minimum(), maximum(), (horizontal ? clic.x() : clic.y()) - debut,
                                                 std::max(etendue, 1), opt.upsideDown));
        e->accept();
    }
};

// The label of a slide position: a click on it selects that position.
class EtiquettePosition : public QLabel {
public:
    // The label stores its slider and position; it does not own the slider.
    EtiquettePosition(const QString &texte, QWidget *parent, QSlider *curseur, int position)
        : QLabel(texte, parent), curseur_(curseur), position_(position) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mousePressEvent(QMouseEvent *e) override {
        if (e->button() != Qt::LeftButton) return QLabel::mousePressEvent(e);
        // setValue emits valueChanged only when the position actually changes, so a click on the
        // label of the current position sends no event.
        curseur_->setValue(position_);
        e->accept();
    }

private:
    QSlider *curseur_;
    int position_;
};

// Slide of a ring: a vertical slider beside the labels of its items, first item at the top.
class Glissiere : public QWidget {
public:
    Glissiere(const std::vector<Element> &elements, QWidget *parent) : QWidget(parent) {
        auto *l = new QHBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
        curseur = new CurseurCliquable(Qt::Vertical, this);
        // With the appearance inverted, the minimum (item 0) is at the top, beside the first
        // label. Inverted controls make the keys and the wheel move the same way as the picture.
        curseur->setInvertedAppearance(true);
        curseur->setInvertedControls(true);
        curseur->setTickPosition(QSlider::TicksRight);
        // A page step of 1 makes PageUp and PageDown move one item, as the arrow keys do.
        curseur->setPageStep(1);
        l->addWidget(curseur);
        etiquettes = new QVBoxLayout();
        etiquettes->setContentsMargins(0, 0, 0, 0);
        l->addLayout(etiquettes, 1);
        Reconstruire(elements);
    }
    void Reconstruire(const std::vector<Element> &elements) {
        // Each layout entry is a label made below, so the label and its layout item are both
        // deleted before the new labels are added.
        while (QLayoutItem *it = etiquettes->takeAt(0)) {
            delete it->widget();
            delete it;
        }
        for (std::size_t k = 0; k < elements.size(); ++k)
            etiquettes->addWidget(
                new EtiquettePosition(VersEcran(elements[k].libelle), this, curseur, static_cast<int>(k)));
        // With signals blocked, a value clamped by the new range sends no events. With no items
        // the range is 0..0.
        QSignalBlocker b(curseur);
        curseur->setRange(0, std::max<int>(0, static_cast<int>(elements.size()) - 1));
    }
    QSlider *curseur;
    QVBoxLayout *etiquettes;
};

Glissiere *CommeGlissiere(QWidget *w) { return dynamic_cast<Glissiere *>(w); }

// -1 means no choice. A combo box reports -1 itself when empty. The slider of an empty slide still
// holds 0, so the item count is tested here instead.
int IndexCourant(const Controle &c) {
    if (auto *combo = qobject_cast<QComboBox *>(c.widget)) return combo->currentIndex();
    if (auto *g = CommeGlissiere(c.widget)) return c.elements.empty() ? -1 : g->curseur->value();
    return -1;
}

// Signals are blocked so a choice made by the program raises no VAL_CHANGED or COMMIT. The slider
// clamps the index to its range.
void ChoisirIndex(Controle &c, int index) {
    if (auto *combo = qobject_cast<QComboBox *>(c.widget)) {
        QSignalBlocker b(combo);
        combo->setCurrentIndex(index);
    } else if (auto *g = CommeGlissiere(c.widget)) {
        QSignalBlocker b(g->curseur);
        g->curseur->setValue(index);
    }
}

void SynchroniserElements(Controle &c) {
    // The index is read before the widget is rebuilt, because clearing the combo box resets it.
    const int courant = IndexCourant(c);
    if (auto *combo = qobject_cast<QComboBox *>(c.widget)) {
        QSignalBlocker b(combo);
        combo->clear();
        for (const Element &e : c.elements) combo->addItem(VersEcran(e.libelle));
    } else if (auto *g = CommeGlissiere(c.widget)) {
        g->Reconstruire(c.elements);
    }
    // The previous index is kept and clamped. For example, with index 2 chosen among 3 items and
    // item 2 deleted, index 1 is chosen. A previous -1 becomes 0, so the first new item is chosen.
    if (!c.elements.empty())
        ChoisirIndex(c, std::clamp(courant, 0, static_cast<int>(c.elements.size()) - 1));
}

// The chosen item of a ring or slide, the position of a valued switch (0 off, 1 on).
int PositionCourante(const Controle &c) {
    if (c.genre != CTRL_BINARY_SWITCH) return IndexCourant(c);
    // A switch reports its slider position, 0 or 1. Any other widget gives -1.
    auto *s = qobject_cast<QSlider *>(c.widget);
    return s ? s->value() : -1;
}

void ChoisirPosition(Controle &c, int k) {
    // Switches move their slider with signals blocked, like ChoisirIndex does for rings and
    // slides.
    if (c.genre != CTRL_BINARY_SWITCH) return ChoisirIndex(c, k);
    if (auto *s = qobject_cast<QSlider *>(c.widget)) {
        QSignalBlocker b(s);
        s->setValue(k);
    }
}

// The item (or switch position) now chosen; null when none is or the control has no items.
const Element *ElementCourant(const Controle &c) {
    const int k = PositionCourante(c);
    // Also covers a plain switch, whose position exists but whose c.elements is empty.
    if (k < 0 || k >= static_cast<int>(c.elements.size())) return nullptr;
    return &c.elements[static_cast<std::size_t>(k)];
}

// Whether an item holds this value; a single-precision item matches the value taken to single
// precision, as the control would hold it.
bool MemeValeur(const Element &e, int v) { return !e.valeur_texte && !e.valeur_reelle && e.valeur_entier == v; }
bool MemeValeur(const Element &e, double v) {
    // Rounding the value to single precision makes 0.1 match an item stored as 0.1f; comparing the
    // double directly would fail.
    return e.valeur_reelle && e.valeur_reel == static_cast<double>(static_cast<float>(v));
}
bool MemeValeur(const Element &e, const std::string &v) { return e.valeur_texte && e.valeur_chaine == v; }

// Chooses the first item of that value; UIE_BAD_INDEX, the choice unchanged, when none has it.
template <class V>
int ChoisirValeur(Controle &c, const V &v) {
    for (std::size_t k = 0; k < c.elements.size(); ++k)
        if (MemeValeur(c.elements[k], v)) {
            ChoisirPosition(c, static_cast<int>(k));
            return 0;
        }
    return UIE_BAD_INDEX;
}

// The value of the chosen item (or switch position); UIE_BAD_INDEX when none is chosen or its
// value is of another type.
int LireValeur(const Controle &c, int *value) {
    // value is written only on success; on an error it keeps what the caller had.
    const Element *e = ElementCourant(c);
    if (!e || e->valeur_texte || e->valeur_reelle) return UIE_BAD_INDEX;
    *value = e->valeur_entier;
    return 0;
}
int LireValeur(const Controle &c, double *value) {
    const Element *e = ElementCourant(c);
    if (!e || !e->valeur_reelle) return UIE_BAD_INDEX;
    *value = e->valeur_reel;
    return 0;
}
int LireValeur(const Controle &c, std::string *value) {
    const Element *e = ElementCourant(c);
    if (!e || !e->valeur_texte) return UIE_BAD_INDEX;
    *value = e->valeur_chaine;
    return 0;
}

// The initial value of a resource file: the item that holds it, as SetCtrlVal would choose.
void ChoisirValeurJson(Controle &c, const QJsonValue &v) {
    // A string in the resource file matches text items. A number matches single-precision items
    // when the control holds them, and integer items otherwise. Other JSON types choose nothing.
    if (v.isString()) ChoisirValeur(c, DepuisEcran(v.toString()));
    else if (v.isDouble() && c.valeur_reelle) ChoisirValeur(c, v.toDouble());
    else if (v.isDouble()) ChoisirValeur(c, v.toInt());
}

// Both are null for other widgets, so they serve as the kind test as well as the accessor.
QListWidget *Liste(const Controle &c) { return qobject_cast<QListWidget *>(c.widget); }
QTableWidget *Table(const Controle &c) { return qobject_cast<QTableWidget *>(c.widget); }

void Montrer(QListWidgetItem *it, const std::string &libelle) {
    // The raw bytes are stored next to the display text so that GetLabelFromIndex returns them
    // unchanged.
    it->setData(RoleBrut, Octets(libelle));
    it->setText(VersEcran(libelle));
}

void TexteInterrupteur(Controle &c) {
    // Only toggle buttons show their on or off text as the button's text; the call does nothing
    // for other controls.
    if (auto *b = qobject_cast<QPushButton *>(c.widget); b && c.genre == CTRL_TOGGLE_BUTTON)
        b->setText(VersEcran(b->isChecked() ? c.texte_on : c.texte_off));
}

// The error given for a value or attribute that the control's kind does not take.
int Faux() { return UIE_BAD_ATTRIBUTE; }

}  // namespace

void DemarrerTimer(Controle &c) {
    // Controls other than timers have no QTimer and are left alone.
    if (!c.timer) return;
    // The fake clock only moves when a test advances it: ticks are then fired by the test.
    if (!c.actif || horloge::HorlogeFactice()) {
        c.timer->stop();
        return;
    }
    // The toolkit's timers count milliseconds in an int: longer intervals are held at its
    // limit (about 24 days).
    const double ms = std::clamp(c.intervalle * 1000.0 / horloge::Vitesse(), 1.0, 2147483647.0);
    // start() restarts a running timer, so each call begins a new full period from now.
    c.timer->start(static_cast<int>(std::lround(ms)));
}

void CreerWidget(Panneau &panneau, Controle &c, const DefControle &def, QWidget *parent) {
    const QJsonObject &o = def.brut;
    const int handle = panneau.handle;
    const int id = c.id;
    // Captures the panel handle and control id by value, so the connections below do not hold the
    // Panneau.
    auto envoyer = [handle, id](int event, int d1 = 0, int d2 = 0) {
        Distribuer(handle, id, event, d1, d2);
    };
    QWidget *cadre = nullptr;
    switch (c.genre) {
    case CTRL_COMMAND_BUTTON: {
        auto *b = new QPushButton(LibelleAvecRaccourci(c.libelle));
        QObject::connect(b, &QPushButton::clicked, [envoyer] { envoyer(EVENT_COMMIT); });
        c.widget = b;
        cadre = Encadrer(c, def, parent, b, "none");
        break;
    }
    case CTRL_PICTURE_BUTTON: {
        auto *b = new QToolButton();
        // Known picture names map to standard style icons; any other name shows the generic file
        // icon.
        const QString image = o.value("picture").toString();
        const auto icone = image == "save" ? QStyle::SP_DialogSaveButton
                           : image == "open" ? QStyle::SP_DialogOpenButton
                                             : QStyle::SP_FileIcon;
        b->setIcon(QApplication::style()->standardIcon(icone));
        // The icon takes two thirds of the control's size. For example, a 48×30 button gets a
        // 32×20 icon.
        b->setIconSize(QSize(def.largeur * 2 / 3, def.hauteur * 2 / 3));
        b->setToolTip(LibelleVisible(c.libelle));
        QObject::connect(b, &QToolButton::clicked, [envoyer] { envoyer(EVENT_COMMIT); });
        c.widget = b;
        cadre = Encadrer(c, def, parent, b, "none");
        break;
    }
    case CTRL_NUMERIC: {
        const QString type = o.value("data_type").toString();
        // "double" and "float" give a real field; any other data type, an absent one included,
        // gives an integer spin box.
        c.reel = type == "double" || type == "float";
        const bool simple = type == "float";
        // Default bounds by type: ±FLT_MAX for float, ±1e300 for double, and ±2147483647 for int.
        const double borne = simple ? FLT_MAX : c.reel ? 1e300 : 2147483647.0;
        c.mini = o.value("min").toDouble(-borne);
        c.maxi = o.value("max").toDouble(borne);
        QAbstractSpinBox *s;
        if (c.reel) {
            const QString format = o.value("format").toString();
            const auto f = format == "general"      ? ChampReel::Format::General
                           : format == "scientific" ? ChampReel::Format::Scientifique
                                                    : ChampReel::Format::Fixe;
            // The default precision is 6 significant digits for general, and 2 decimals for fixed
            // and scientific.
            auto *r = new ChampReel(f, o.value("precision").toInt(f == ChampReel::Format::General ? 6 : 2), simple);
            // Bounds are set before the value, so the initial value is held within them.
            r->FixerBornes(c.mini, c.maxi);
            r->FixerPas(o.value("increment").toDouble(1.0));
            r->Fixer(o.value("value").toDouble());
            // Each change made by the operator sends VAL_CHANGED and then COMMIT.
            r->quand_change = [envoyer] {
                envoyer(EVENT_VAL_CHANGED);
                envoyer(EVENT_COMMIT);
            };
            s = r;
        } else {
            auto *i = new QSpinBox();
            // The bounds are truncated to int. QSpinBox then clamps the initial value into them.
            i->setRange(static_cast<int>(c.mini), static_cast<int>(c.maxi));
            i->setSingleStep(o.value("increment").toInt(1));
            i->setValue(o.value("value").toInt());
            // Program writes block this widget's signals, so in practice these events follow the
            // operator's changes.
            QObject::connect(i, &QSpinBox::valueChanged, [envoyer] {
                envoyer(EVENT_VAL_CHANGED);
                envoyer(EVENT_COMMIT);
            });
            s = i;
        }
        // The value is taken when the operator presses Enter or leaves the field, not at
        // every key.
        s->setKeyboardTracking(false);
        // The C locale uses a point as the decimal separator whatever the system locale, matching
        // the to_chars and from_chars used by ChampReel.
        s->setLocale(QLocale::c());
        // An indicator shows a value the program writes: no arrows, no typing.
        if (o.value("indicator").toBool(false)) {
            s->setReadOnly(true);
            s->setButtonSymbols(QAbstractSpinBox::NoButtons);
        }
        c.widget = s;
        cadre = Encadrer(c, def, parent, s, "top");
        break;
    }
    case CTRL_RING:
    case CTRL_SLIDE: {
        RemplirElements(c, def);
        if (c.genre == CTRL_RING) {
            auto *combo = new QComboBox();
            // activated is emitted only for a choice made by the operator, never for
            // setCurrentIndex.
            QObject::connect(combo, &QComboBox::activated, [envoyer] {
                envoyer(EVENT_VAL_CHANGED);
                envoyer(EVENT_COMMIT);
            });
            c.widget = combo;
        } else {
            // The slide is built from the items already read, and SynchroniserElements rebuilds it
            // again below.
            auto *g = new Glissiere(c.elements, nullptr);
            QObject::connect(g->curseur, &QSlider::valueChanged, [envoyer] {
                envoyer(EVENT_VAL_CHANGED);
                envoyer(EVENT_COMMIT);
            });
            c.widget = g;
        }
        // Fills the combo box and, since the previous index was -1, chooses the first item when
        // there are items.
        SynchroniserElements(c);
        // The initial value names an item by its value.
        ChoisirValeurJson(c, o.value("value"));
        cadre = Encadrer(c, def, parent, c.widget, "top");
        break;
    }
    case CTRL_STRING: {
        // The text is converted to stored bytes and back, so it shows exactly as SetCtrlVal would
        // show the same bytes.
        auto *e = new QLineEdit(VersEcran(DepuisEcran(o.value("value").toString())));
        c.longueur_max = o.value("max_length").toInt(0);
        // A length of 0 or less leaves QLineEdit's default limit in place.
        if (c.longueur_max > 0) e->setMaxLength(c.longueur_max);
        QObject::connect(e, &QLineEdit::editingFinished, [envoyer, e] {
            // editingFinished fires on Enter and again on leaving the field. Testing and clearing
            // the modified flag sends the events once per edit, and sends nothing when the field
            // is left unedited.
            if (!e->isModified()) return;
            e->setModified(false);
            envoyer(EVENT_VAL_CHANGED);
            envoyer(EVENT_COMMIT);
        });
        c.widget = e;
        cadre = Encadrer(c, def, parent, e, "top");
        break;
    }
    case CTRL_TEXT_MSG: {
        const std::string v = DepuisEcran(o.value("value").toString());
        auto *l = new QLabel(VersEcran(v));
        // The bytes are kept on the label so that GetCtrlVal returns them as given, rather than
        // converting the display text back.
        l->setProperty("brut", Octets(v));
        l->setWordWrap(true);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        c.widget = l;
        cadre = Encadrer(c, def, parent, l, "top");
        break;
    }
    case CTRL_LIST_BOX: {
        auto *l = new QListWidget();
        // Per-item scrolling makes the vertical scroll bar count rows. ATTR_FIRST_VISIBLE_LINE and
        // ATTR_VISIBLE_LINES rely on this.
        l->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
        l->setItemDelegate(new DelegueSeparateur(l));
        l->setUniformItemSizes(true);
        // Read by InsererElement to make each new item checkable.
        l->setProperty("coches", o.value("check_mode").toBool(false));
        // Sends the row in the second data value. Inserts and check changes made by the program
        // block the list's signals, so they raise no event here.
        QObject::connect(l, &QListWidget::itemChanged, [envoyer, l](QListWidgetItem *it) {
            envoyer(EVENT_MARK_STATE_CHANGE, 0, l->row(it));
        });
        // Sends the row in the first data value.
        QObject::connect(l, &QListWidget::itemDoubleClicked, [envoyer, l](QListWidgetItem *it) {
            envoyer(EVENT_LEFT_DOUBLE_CLICK, l->row(it), 0);
        });
        // A change of the current row sends VAL_CHANGED only, without COMMIT.
        QObject::connect(l, &QListWidget::currentRowChanged, [envoyer](int) {
            envoyer(EVENT_VAL_CHANGED);
        });
        c.widget = l;
        cadre = Encadrer(c, def, parent, l, "top");
        break;
    }
    case CTRL_TABLE: {
        const QJsonArray colonnes = o.value("columns").toArray();
        // The table starts with no rows.
        auto *t = new Tableau(0, static_cast<int>(colonnes.size()));
        QStringList titres;
        for (const QJsonValue &v : colonnes) titres << v.toString();
        t->setHorizontalHeaderLabels(titres);
        t->horizontalHeader()->setStretchLastSection(true);
        // Every column but the last is sized to its contents, and the last one stretches to fill
        // the width.
        for (int k = 0; k + 1 < t->columnCount(); ++k)
            t->horizontalHeader()->setSectionResizeMode(k, QHeaderView::ResizeToContents);
        // Cells cannot be edited by the operator; they change only through SetTableCellVal.
        t->setEditTriggers(QAbstractItemView::NoEditTriggers);
        t->verticalHeader()->setVisible(false);
        c.widget = t;
        cadre = Encadrer(c, def, parent, t, "top");
        break;
    }
    case CTRL_CHECK_BOX: {
        auto *b = new QCheckBox(LibelleAvecRaccourci(c.libelle));
        b->setChecked(o.value("value").toInt() != 0);
        QObject::connect(b, &QCheckBox::clicked, [envoyer] {
            envoyer(EVENT_VAL_CHANGED);
            envoyer(EVENT_COMMIT);
        });
        c.widget = b;
        // A check box shows its label as its own text, so it takes the control's rectangle
        // directly, without a frame.
        cadre = b;
        b->setParent(parent);
        b->setGeometry(def.gauche, def.haut, def.largeur, def.hauteur);
        break;
    }
    case CTRL_TOGGLE_BUTTON: {
        c.texte_on = DepuisEcran(o.value("on_text").toString());
        c.texte_off = DepuisEcran(o.value("off_text").toString());
        auto *b = new QPushButton();
        b->setCheckable(true);
        b->setChecked(o.value("value").toInt() != 0);
        c.widget = b;
        // Called after c.widget is set, because TexteInterrupteur reads the button from it.
        TexteInterrupteur(c);
        // The connection keeps a pointer to the Controle, so the Controle must stay at this
        // address for as long as the button exists.
        Controle *pc = &c;
        QObject::connect(b, &QPushButton::clicked, [envoyer, pc] {
            TexteInterrupteur(*pc);
            envoyer(EVENT_VAL_CHANGED);
            envoyer(EVENT_COMMIT);
        });
        cadre = Encadrer(c, def, parent, b, "top");
        break;
    }
    case CTRL_BINARY_SWITCH: {
        c.texte_on = DepuisEcran(o.value("on_text").toString());
        c.texte_off = DepuisEcran(o.value("off_text").toString());
        auto *boite = new QWidget();
        auto *l = new QHBoxLayout(boite);
        l->setContentsMargins(0, 0, 0, 0);
        auto *s = new CurseurCliquable(Qt::Horizontal, boite);
        // Clicking the off or on label moves the slider to position 0 or 1.
        auto *off = new EtiquettePosition(VersEcran(c.texte_off), boite, s, 0);
        s->setRange(0, 1);
        s->setPageStep(1);
        s->setFixedWidth(44);
        // Set before the connection below, so the initial position sends no event.
        s->setValue(o.value("value").toInt() != 0 ? 1 : 0);
        auto *on = new EtiquettePosition(VersEcran(c.texte_on), boite, s, 1);
        // ATTR_ON_TEXT and ATTR_OFF_TEXT find these labels by name among the children of the
        // slider's parent.
        off->setObjectName("off");
        on->setObjectName("on");
        l->addWidget(off);
        l->addWidget(s);
        l->addWidget(on);
        l->addStretch(1);
        QObject::connect(s, &QSlider::valueChanged, [envoyer] {
            envoyer(EVENT_VAL_CHANGED);
            envoyer(EVENT_COMMIT);
        });
        // The control's widget is the slider, while the frame holds the whole box with its two
        // labels.
        c.widget = s;
        // A switch with values of its own starts on the position that holds "value".
        RemplirPositions(c, o);
        // When no item holds "value", the position set from value != 0 above stays.
        if (!c.elements.empty()) ChoisirValeurJson(c, o.value("value"));
        cadre = Encadrer(c, def, parent, boite, "top");
        break;
    }
    case CTRL_LED: {
        // An invalid colour name gives an invalid QColor.
        const QColor couleur(o.value("on_color").toString("#30d030"));
        auto *v = new Voyant(couleur, nullptr);
        v->Allumer(o.value("value").toInt() != 0);
        // The lamp is square, at most 22 px and smaller when the control is shorter.
        v->setFixedSize(std::min(def.hauteur, 22), std::min(def.hauteur, 22));
        c.widget = v;
        cadre = Encadrer(c, def, parent, v, "right");
        break;
    }
    case CTRL_TIMER: {
        // Parented to the panel's window, so it is destroyed with it.
        c.timer = new QTimer(panneau.fenetre);
        c.timer->setTimerType(Qt::PreciseTimer);
        // The interval defaults to 1 s, and the timer to enabled.
        c.intervalle = o.value("interval").toDouble(1.0);
        c.actif = o.value("enabled").toBool(true);
        // On the fake clock ticks are fired by the test alone, also those of a timer started
        // on the real clock before the fake one took over.
        QObject::connect(c.timer, &QTimer::timeout, [envoyer] {
            if (!horloge::HorlogeFactice()) envoyer(EVENT_TIMER_TICK);
        });
        DemarrerTimer(c);
        // A timer has no widget or frame, so the naming and the dimmed and visible steps below are
        // skipped.
        return;
    }
    case CTRL_CANVAS:
    case CTRL_TAB: {
        auto *f = new QFrame();
        f->setFrameShape(QFrame::StyledPanel);
        c.widget = f;
        cadre = Encadrer(c, def, parent, f, "none");
        break;
    }
    default:  // the graph control (ui_graph.cpp)
        cadre = CreerWidgetEtendu(panneau, c, def, parent);
        break;
    }
    // The object name is the control's constant name, so the widget can be found by that name.
    c.widget->setObjectName(QString::fromStdString(c.constante));
    c.cadre = cadre;
    // Applied to the frame, so a label dims and hides together with its widget.
    cadre->setEnabled(!c.grise);
    cadre->setVisible(c.visible);
}

}  // namespace ui_detail

using namespace ui_detail;

namespace {


}  // namespace

// ---- values -------------------------------------------------------------------------------

int SetCtrlVal(int panel, int control, int value) {
    // AvecControle finds the control and runs the lambda on it; the lambda's return value is the
    // function's result.
    return AvecControle(panel, control, [&](Controle &c) -> int {
        QWidget *w = c.widget;
        // Blocks only the control's own widget; a slide's slider is blocked inside ChoisirIndex.
        // No event is sent for a value the program writes.
        QSignalBlocker b(w);
        switch (c.genre) {
        case CTRL_NUMERIC:
            // QSpinBox clamps the value to its range.
            if (auto *i = qobject_cast<QSpinBox *>(w)) i->setValue(value);
            else if (auto *r = CommeReel(w)) r->Fixer(value);
            return 0;
        case CTRL_RING:
        case CTRL_SLIDE:
            // A ring of single-precision values takes the integer as that number.
            return c.valeur_reelle ? ChoisirValeur(c, static_cast<double>(value)) : ChoisirValeur(c, value);
        case CTRL_CHECK_BOX:
            qobject_cast<QCheckBox *>(w)->setChecked(value != 0);
            return 0;
        case CTRL_TOGGLE_BUTTON:
            qobject_cast<QPushButton *>(w)->setChecked(value != 0);
            TexteInterrupteur(c);
            return 0;
        case CTRL_BINARY_SWITCH:
            // A valued switch chooses by value; a plain switch takes any nonzero value as on.
            if (!c.elements.empty()) return ChoisirValeur(c, value);  // a switch with values
            qobject_cast<QSlider *>(w)->setValue(value != 0 ? 1 : 0);
            return 0;
        case CTRL_LED:
            CommeVoyant(w)->Allumer(value != 0);
            return 0;
        case CTRL_LIST_BOX:
            // The list is not changed when the index is out of range.
            if (value < 0 || value >= Liste(c)->count()) return UIE_BAD_INDEX;
            Liste(c)->setCurrentRow(value);
            return 0;
        default:
            return Faux();
        }
    });
}

int SetCtrlVal(int panel, int control, double value) {
    return AvecControle(panel, control, [&](Controle &c) -> int {
        // Among other kinds, only controls with single-precision items take a double, chosen by
        // value.
        if (c.genre != CTRL_NUMERIC) return c.valeur_reelle ? ChoisirValeur(c, value) : Faux();
        QSignalBlocker b(c.widget);
        if (auto *r = CommeReel(c.widget)) r->Fixer(value);
        else if (auto *i = qobject_cast<QSpinBox *>(c.widget)) i->setValue(static_cast<int>(std::lround(value)));
        return 0;
    });
}

int SetCtrlVal(int panel, int control, const char *value) {
    // A null text is taken as empty.
    const std::string v = value ? value : "";
    return AvecControle(panel, control, [&](Controle &c) -> int {
        QSignalBlocker b(c.widget);
        switch (c.genre) {
        case CTRL_STRING: {
            auto *e = qobject_cast<QLineEdit *>(c.widget);
            e->setText(VersEcran(v));
            // Clearing the modified flag keeps the next editingFinished from reporting the
            // program's text as an edit.
            e->setModified(false);
            return 0;
        }
        case CTRL_TEXT_MSG:
            c.widget->setProperty("brut", Octets(v));
            qobject_cast<QLabel *>(c.widget)->setText(VersEcran(v));
            return 0;
        case CTRL_RING:
        case CTRL_SLIDE:
            // Chooses a text item; integer and single-precision items never match a text.
            return ChoisirValeur(c, v);
        case CTRL_BINARY_SWITCH:
            return c.elements.empty() ? Faux() : ChoisirValeur(c, v);
        default:
            return Faux();
        }
    });
}

int GetCtrlVal(int panel, int control, int *value) {
    return AvecControle(panel, control, [&](Controle &c) -> int {
        QWidget *w = c.widget;
        switch (c.genre) {
        case CTRL_NUMERIC:
            if (auto *i = qobject_cast<QSpinBox *>(w)) *value = i->value();
            else *value = EntierTronque(CommeReel(w)->Valeur());
            return 0;
        case CTRL_RING:
        case CTRL_SLIDE:
            return LireValeur(c, value);
        case CTRL_CHECK_BOX:
            *value = qobject_cast<QCheckBox *>(w)->isChecked() ? 1 : 0;
            return 0;
        case CTRL_TOGGLE_BUTTON:
            *value = qobject_cast<QPushButton *>(w)->isChecked() ? 1 : 0;
            return 0;
        case CTRL_BINARY_SWITCH:
            // A plain switch gives its slider position, 0 or 1.
            if (!c.elements.empty()) return LireValeur(c, value);  // a switch with values
            *value = qobject_cast<QSlider *>(w)->value();
            return 0;
        case CTRL_LED:
            *value = CommeVoyant(w)->Allume() ? 1 : 0;
            return 0;
        case CTRL_LIST_BOX:
            *value = Liste(c)->currentRow();
            return 0;
        default:
            return Faux();
        }
    });
}

int GetCtrlVal(int panel, int control, double *value) {
    return AvecControle(panel, control, [&](Controle &c) -> int {
        // Rings and slides of single-precision items give the chosen item's value.
        if (c.valeur_reelle) return LireValeur(c, value);
        if (c.genre != CTRL_NUMERIC) {
            int v = 0;
            // Other kinds are read through the int overload, which finds the control again. For
            // example, a checked check box gives 1.0.
            const int r = GetCtrlVal(panel, control, &v);
            *value = v;
            return r;
        }
        // A float field gives its value already rounded to single precision.
        if (auto *r = CommeReel(c.widget)) *value = r->Valeur();
        else *value = qobject_cast<QSpinBox *>(c.widget)->value();
        return 0;
    });
}

int GetCtrlVal(int panel, int control, float *value) {
    double d = 0;
    const int r = GetCtrlVal(panel, control, &d);
    // value is written only when no error (negative result) is returned.
    if (r >= 0) *value = static_cast<float>(d);
    return r;
}

int GetCtrlVal(int panel, int control, char *value, std::size_t size) {
    return AvecControle(panel, control, [&](Controle &c) -> int {
        switch (c.genre) {
        case CTRL_STRING:
            // The text is converted back from the display, unlike a text message, which returns
            // its stored bytes.
            Copier(DepuisEcran(qobject_cast<QLineEdit *>(c.widget)->text()), value, size);
            return 0;
        case CTRL_TEXT_MSG:
            Copier(Chaine(c.widget->property("brut")), value, size);
            return 0;
        case CTRL_RING:
        case CTRL_SLIDE:
        case CTRL_BINARY_SWITCH: {
            // A plain switch has no text values.
            if (c.genre == CTRL_BINARY_SWITCH && c.elements.empty()) return Faux();
            std::string texte;
            const int r = LireValeur(c, &texte);
            if (r == 0) Copier(texte, value, size);
            return r;
        }
        default:
            return Faux();
        }
    });
}

// ---- attributes ---------------------------------------------------------------------------

int SetCtrlAttribute(int panel, int control, int attribute, int value) {
    return AvecControle(panel, control, [&](Controle &c) -> int {
        switch (attribute) {
        case ATTR_DIMMED:
            // The state is kept on the Controle, and applied to the frame when there is one.
            c.grise = value != 0;
            if (c.cadre) c.cadre->setEnabled(!c.grise);
            return 0;
        case ATTR_VISIBLE:
            c.visible = value != 0;
            if (c.cadre) c.cadre->setVisible(c.visible);
            return 0;
        case ATTR_MAX_ENTRY_LENGTH:
            if (c.genre != CTRL_STRING) return Faux();
            c.longueur_max = value;
            // A length of 0 or less removes the limit: 32767 is QLineEdit's own default. The value
            // is stored as given.
            qobject_cast<QLineEdit *>(c.widget)->setMaxLength(value > 0 ? value : 32767);
            return 0;
        case ATTR_ENABLED:
            if (c.genre != CTRL_TIMER) return Faux();
            c.actif = value != 0;
            // Starts or stops the timer at once; enabling it starts a full period from now.
            DemarrerTimer(c);
            return 0;
        case ATTR_INTERVAL:
            // The double overload checks the kind and that the interval is positive.
            return SetCtrlAttribute(panel, control, attribute, static_cast<double>(value));
        case ATTR_FIRST_VISIBLE_LINE: {
            QListWidget *l = Liste(c);
            if (!l) return Faux();
            // Index 0 is accepted on an empty list.
            if (value < 0 || (value >= l->count() && l->count() > 0)) return UIE_BAD_INDEX;
            // Without laying out the items first, the scroll range may not yet count them.
            // setValue clamps to that range, so near the end of the list the first visible line
            // can be lower than asked.
            l->doItemsLayout();  // the scroll range follows the items only once laid out
            l->verticalScrollBar()->setValue(value);
            return 0;
        }
        case ATTR_MIN_VALUE:
        case ATTR_MAX_VALUE:
            return SetCtrlAttribute(panel, control, attribute, static_cast<double>(value));
        default:
            return FixerAttributEtendu(c, attribute, value);
        }
    });
}

int SetCtrlAttribute(int panel, int control, int attribute, double value) {
    return AvecControle(panel, control, [&](Controle &c) -> int {
        switch (attribute) {
        case ATTR_INTERVAL:
            // !(value > 0) rejects zero, negative values and NaN.
            if (c.genre != CTRL_TIMER || !(value > 0)) return Faux();
            c.intervalle = value;
            // A new interval starts a new period from now.
            DemarrerTimer(c);
            return 0;
        case ATTR_MIN_VALUE:
        case ATTR_MAX_VALUE: {
            if (c.genre != CTRL_NUMERIC) return Faux();
            (attribute == ATTR_MIN_VALUE ? c.mini : c.maxi) = value;
            // With signals blocked, a value clamped to the new bounds sends no event.
            QSignalBlocker b(c.widget);
            if (auto *r = CommeReel(c.widget)) r->FixerBornes(c.mini, c.maxi);
            else qobject_cast<QSpinBox *>(c.widget)->setRange(static_cast<int>(c.mini), static_cast<int>(c.maxi));
            return 0;
        }
        default:
            // Other attributes are truncated to int. For example, ATTR_DIMMED with 0.5 becomes 0,
            // not dimmed.
            return SetCtrlAttribute(panel, control, attribute, static_cast<int>(value));
        }
    });
}

int SetCtrlAttribute(int panel, int control, int attribute, const char *value) {
    const std::string v = value ? value : "";
    return AvecControle(panel, control, [&](Controle &c) -> int {
        switch (attribute) {
        case ATTR_LABEL_TEXT:
            c.libelle = v;
            // Uses the frame's label when there is one. Otherwise buttons and check boxes show the
            // label themselves, except toggle buttons, whose text shows the on and off texts.
            if (c.etiquette) c.etiquette->setText(LibelleAvecRaccourci(v));
            else if (auto *b = qobject_cast<QAbstractButton *>(c.widget); b && c.genre != CTRL_TOGGLE_BUTTON)
                b->setText(LibelleAvecRaccourci(v));
            if (c.genre == CTRL_PICTURE_BUTTON) c.widget->setToolTip(LibelleVisible(v));
            return 0;
        case ATTR_ON_TEXT:
        case ATTR_OFF_TEXT:
            if (c.genre != CTRL_TOGGLE_BUTTON && c.genre != CTRL_BINARY_SWITCH) return Faux();
            (attribute == ATTR_ON_TEXT ? c.texte_on : c.texte_off) = v;
            if (c.genre == CTRL_TOGGLE_BUTTON) {
                TexteInterrupteur(c);
            } else if (c.widget) {
                // The switch labels live in the box that is the slider's parent, named "on" and
                // "off" at creation.
                auto *l = c.widget->parentWidget()->findChild<QLabel *>(attribute == ATTR_ON_TEXT ? "on" : "off");
                if (l) l->setText(VersEcran(v));
            }
            return 0;
        default:
            return Faux();
        }
    });
}

int SetCtrlAttribute(int panel, int control, int attribute, void *value) {
    return AvecControle(panel, control, [&](Controle &c) -> int {
        if (attribute != ATTR_CALLBACK_DATA) return Faux();
        // The pointer is stored only, never dereferenced here.
        c.donnees = value;
        return 0;
    });
}

int GetCtrlAttribute(int panel, int control, int attribute, int *value) {
    return AvecControle(panel, control, [&](Controle &c) -> int {
        switch (attribute) {
        case ATTR_DIMMED: *value = c.grise; return 0;
        case ATTR_VISIBLE: *value = c.visible; return 0;
        case ATTR_ENABLED:
            if (c.genre != CTRL_TIMER) return Faux();
            *value = c.actif;
            return 0;
        case ATTR_MAX_ENTRY_LENGTH:
            if (c.genre != CTRL_STRING) return Faux();
            *value = c.longueur_max;
            return 0;
        case ATTR_CTRL_KIND: *value = c.genre; return 0;
        case ATTR_VISIBLE_LINES: {
            QListWidget *l = Liste(c);
            if (!l) return Faux();
            // Rows the list shows whole, as its own scrolling counts them.
            l->doItemsLayout();
            if (l->count() > 0 && l->verticalScrollBar()->maximum() > 0) {
                *value = l->verticalScrollBar()->pageStep();
            } else {
                // When the list does not scroll, rows are estimated from the first row's height,
                // or from the font height for an empty list. For example, a 100 px viewport with
                // 18 px rows gives 5; the result is at least 1.
                const int ligne = l->count() > 0 ? l->sizeHintForRow(0) : l->fontMetrics().height();
                *value = std::max(1, l->viewport()->height() / std::max(1, ligne));
            }
            return 0;
        }
        case ATTR_FIRST_VISIBLE_LINE: {
            QListWidget *l = Liste(c);
            if (!l) return Faux();
            *value = l->verticalScrollBar()->value();
            return 0;
        }
        default:
            return LireAttributEtendu(c, attribute, value);
        }
    });
}

int GetCtrlAttribute(int panel, int control, int attribute, double *value) {
    return AvecControle(panel, control, [&](Controle &c) -> int {
        switch (attribute) {
        case ATTR_INTERVAL:
            if (c.genre != CTRL_TIMER) return Faux();
            *value = c.intervalle;
            return 0;
        case ATTR_MIN_VALUE: *value = c.mini; return c.genre == CTRL_NUMERIC ? 0 : Faux();
        case ATTR_MAX_VALUE: *value = c.maxi; return c.genre == CTRL_NUMERIC ? 0 : Faux();
        default:
            return Faux();
        }
    });
}

int GetCtrlAttribute(int panel, int control, int attribute, void **value) {
    return AvecControle(panel, control, [&](Controle &c) -> int {
        if (attribute != ATTR_CALLBACK_DATA) return Faux();
        *value = c.donnees;
        return 0;
    });
}

int GetCtrlAttribute(int panel, int control, int attribute, char *value, std::size_t size) {
    return AvecControle(panel, control, [&](Controle &c) -> int {
        switch (attribute) {
        // Texts come from the copies kept on the Controle, not from the widgets.
        case ATTR_LABEL_TEXT: Copier(c.libelle, value, size); return 0;
        case ATTR_ON_TEXT: Copier(c.texte_on, value, size); return 0;
        case ATTR_OFF_TEXT: Copier(c.texte_off, value, size); return 0;
        default: return Faux();
        }
    });
}

// ---- list boxes and rings -----------------------------------------------------------------

namespace {

int InsererElement(int panel, int control, int index, const char *label, const Element &modele) {
    const std::string libelle = label ? label : "";
    return AvecControle(panel, control, [&](Controle &c) -> int {
        if (QListWidget *l = Liste(c)) {
            // Index -1 and an index equal to the count both append. For example, with 3 items, -1
            // or 3 append, 0 inserts first, and 4 is rejected.
            if (index < -1 || index > l->count()) return UIE_BAD_INDEX;
            // Blocked so that filling the item and setting its check state raise no itemChanged or
            // currentRowChanged.
            QSignalBlocker b(l);
            auto *it = new QListWidgetItem();
            Montrer(it, libelle);
            it->setData(RoleValeurTexte, modele.valeur_texte);
            // List items hold an int or text value only.
            it->setData(RoleValeur, modele.valeur_texte ? QVariant(Octets(modele.valeur_chaine))
                                                        : QVariant(modele.valeur_entier));
            if (l->property("coches").toBool()) {
                it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
                it->setCheckState(Qt::Unchecked);
            }
            l->insertItem(index < 0 ? l->count() : index, it);
            return 0;
        }
        if (c.genre == CTRL_RING || c.genre == CTRL_SLIDE) {
            const int n = static_cast<int>(c.elements.size());
            if (index < -1 || index > n) return UIE_BAD_INDEX;
            Element e = modele;
            e.libelle = libelle;
            // The chosen index is kept by number, so inserting before it moves the choice. For
            // example, with B chosen in A, B, C, inserting X at 0 leaves index 1 chosen, now A.
            c.elements.insert(c.elements.begin() + (index < 0 ? n : index), std::move(e));
            SynchroniserElements(c);
            return 0;
        }
        return Faux();
    });
}

int RemplacerElement(int panel, int control, int index, const char *label, const Element &modele) {
    const std::string libelle = label ? label : "";
    return AvecControle(panel, control, [&](Controle &c) -> int {
        if (QListWidget *l = Liste(c)) {
            // item() is null for any index out of range, negative ones included.
            QListWidgetItem *it = l->item(index);
            if (!it) return UIE_BAD_INDEX;
            QSignalBlocker b(l);
            Montrer(it, libelle);
            it->setData(RoleValeurTexte, modele.valeur_texte);
            it->setData(RoleValeur, modele.valeur_texte ? QVariant(Octets(modele.valeur_chaine))
                                                        : QVariant(modele.valeur_entier));
            return 0;
        }
        if (c.genre == CTRL_RING || c.genre == CTRL_SLIDE) {
            if (index < 0 || index >= static_cast<int>(c.elements.size())) return UIE_BAD_INDEX;
            Element e = modele;
            e.libelle = libelle;
            // The whole item is replaced, and the chosen index is kept.
            c.elements[static_cast<std::size_t>(index)] = std::move(e);
            SynchroniserElements(c);
            return 0;
        }
        return Faux();
    });
}

Element ValeurEntiere(int v) {
    Element e;
    e.valeur_entier = v;
    return e;
}
Element ValeurTexte(const char *v) {
    Element e;
    e.valeur_texte = true;
    // A null text value is stored as empty.
    e.valeur_chaine = v ? v : "";
    return e;
}

}  // namespace

int ClearListCtrl(int panel, int control) {
    return AvecControle(panel, control, [&](Controle &c) -> int {
        if (QListWidget *l = Liste(c)) {
            // Blocked so that clearing sends no currentRowChanged event.
            QSignalBlocker b(l);
            l->clear();
            return 0;
        }
        if (c.genre == CTRL_RING || c.genre == CTRL_SLIDE) {
            // With no items left, IndexCourant reports -1.
            c.elements.clear();
            SynchroniserElements(c);
            return 0;
        }
        return Faux();
    });
}

int InsertListItem(int panel, int control, int index, const char *label, int value) {
    return InsererElement(panel, control, index, label, ValeurEntiere(value));
}
int InsertListItem(int panel, int control, int index, const char *label, const char *value) {
    return InsererElement(panel, control, index, label, ValeurTexte(value));
}
int ReplaceListItem(int panel, int control, int index, const char *label, int value) {
    return RemplacerElement(panel, control, index, label, ValeurEntiere(value));
}
int ReplaceListItem(int panel, int control, int index, const char *label, const char *value) {
    return RemplacerElement(panel, control, index, label, ValeurTexte(value));
}

int DeleteListItem(int panel, int control, int index, int count) {
    return AvecControle(panel, control, [&](Controle &c) -> int {
        if (QListWidget *l = Liste(c)) {
            const int n = l->count();
            if (index < 0 || index >= n) return UIE_BAD_INDEX;
            // A negative count deletes to the end, and a count past the end is cut to it. For
            // example, with 5 items, index 1 and count 2 delete items 2 and 1; a count of 0
            // deletes nothing.
            const int fin = count < 0 ? n : std::min(n, index + count);
            QSignalBlocker b(l);
            // Deleting from the highest index down keeps the lower indices valid during the loop.
            for (int k = fin - 1; k >= index; --k) delete l->takeItem(k);
            return 0;
        }
        if (c.genre == CTRL_RING || c.genre == CTRL_SLIDE) {
            const int n = static_cast<int>(c.elements.size());
            if (index < 0 || index >= n) return UIE_BAD_INDEX;
            const int fin = count < 0 ? n : std::min(n, index + count);
            c.elements.erase(c.elements.begin() + index, c.elements.begin() + fin);
            SynchroniserElements(c);
            return 0;
        }
        return Faux();
    });
}

int GetNumListItems(int panel, int control, int *count) {
    return AvecControle(panel, control, [&](Controle &c) -> int {
        if (QListWidget *l = Liste(c)) *count = l->count();
        else if (c.genre == CTRL_RING || c.genre == CTRL_SLIDE) *count = static_cast<int>(c.elements.size());
        else return Faux();
        return 0;
    });
}

int GetLabelFromIndex(int panel, int control, int index, char *label, std::size_t size) {
    return AvecControle(panel, control, [&](Controle &c) -> int {
        if (QListWidget *l = Liste(c)) {
            QListWidgetItem *it = l->item(index);
            if (!it) return UIE_BAD_INDEX;
            // Returns the stored bytes rather than the display text.
            Copier(Chaine(it->data(RoleBrut)), label, size);
            return 0;
        }
        if (c.genre == CTRL_RING || c.genre == CTRL_SLIDE) {
            if (index < 0 || index >= static_cast<int>(c.elements.size())) return UIE_BAD_INDEX;
            Copier(c.elements[static_cast<std::size_t>(index)].libelle, label, size);
            return 0;
        }
        return Faux();
    });
}

int GetValueFromIndex(int panel, int control, int index, int *value) {
    return AvecControle(panel, control, [&](Controle &c) -> int {
        if (QListWidget *l = Liste(c)) {
            QListWidgetItem *it = l->item(index);
            if (!it) return UIE_BAD_INDEX;
            // A text item has no int value.
            if (it->data(RoleValeurTexte).toBool()) return Faux();
            *value = it->data(RoleValeur).toInt();
            return 0;
        }
        if (c.genre == CTRL_RING || c.genre == CTRL_SLIDE) {
            if (index < 0 || index >= static_cast<int>(c.elements.size())) return UIE_BAD_INDEX;
            const Element &e = c.elements[static_cast<std::size_t>(index)];
            // Only integer items have an int value; text and single-precision items are refused.
            if (e.valeur_texte || e.valeur_reelle) return Faux();
            *value = e.valeur_entier;
            return 0;
        }
        return Faux();
    });
}

int GetValueFromIndex(int panel, int control, int index, char *value, std::size_t size) {
    return AvecControle(panel, control, [&](Controle &c) -> int {
        if (QListWidget *l = Liste(c)) {
            QListWidgetItem *it = l->item(index);
            if (!it) return UIE_BAD_INDEX;
            if (!it->data(RoleValeurTexte).toBool()) return Faux();
            Copier(Chaine(it->data(RoleValeur)), value, size);
            return 0;
        }
        if (c.genre == CTRL_RING || c.genre == CTRL_SLIDE) {
            if (index < 0 || index >= static_cast<int>(c.elements.size())) return UIE_BAD_INDEX;
            const Element &e = c.elements[static_cast<std::size_t>(index)];
            if (!e.valeur_texte) return Faux();
            Copier(e.valeur_chaine, value, size);
            return 0;
        }
        return Faux();
    });
}

// The value of item `index` of a ring of single-precision values.
int GetValueFromIndex(int panel, int control, int index, double *value) {
    return AvecControle(panel, control, [&](Controle &c) -> int {
        // List boxes hold no single-precision values, so they are refused.
        if (c.genre != CTRL_RING && c.genre != CTRL_SLIDE) return Faux();
        if (index < 0 || index >= static_cast<int>(c.elements.size())) return UIE_BAD_INDEX;
        const Element &e = c.elements[static_cast<std::size_t>(index)];
        if (!e.valeur_reelle) return Faux();
        *value = e.valeur_reel;
        return 0;
    });
}

int GetCtrlIndex(int panel, int control, int *index) {
    return AvecControle(panel, control, [&](Controle &c) -> int {
        // -1 when nothing is chosen.
        if (QListWidget *l = Liste(c)) *index = l->currentRow();
        else if (c.genre == CTRL_RING || c.genre == CTRL_SLIDE) *index = IndexCourant(c);
        else return Faux();
        return 0;
    });
}

int SetCtrlIndex(int panel, int control, int index) {
    return AvecControle(panel, control, [&](Controle &c) -> int {
        if (QListWidget *l = Liste(c)) {
            if (index < 0 || index >= l->count()) return UIE_BAD_INDEX;
            QSignalBlocker b(l);
            // Blocked, so choosing a row from the program sends no VAL_CHANGED.
            l->setCurrentRow(index);
            return 0;
        }
        if (c.genre == CTRL_RING || c.genre == CTRL_SLIDE) {
            if (index < 0 || index >= static_cast<int>(c.elements.size())) return UIE_BAD_INDEX;
            ChoisirIndex(c, index);
            return 0;
        }
        return Faux();
    });
}

int IsListItemChecked(int panel, int control, int index, int *checked) {
    return AvecControle(panel, control, [&](Controle &c) -> int {
        QListWidget *l = Liste(c);
        if (!l) return Faux();
        QListWidgetItem *it = l->item(index);
        if (!it) return UIE_BAD_INDEX;
        *checked = it->checkState() == Qt::Checked ? 1 : 0;
        return 0;
    });
}

int CheckListItem(int panel, int control, int index, int checked) {
    return AvecControle(panel, control, [&](Controle &c) -> int {
        QListWidget *l = Liste(c);
        if (!l) return Faux();
        QListWidgetItem *it = l->item(index);
        if (!it) return UIE_BAD_INDEX;
        // Blocked, so no EVENT_MARK_STATE_CHANGE is sent; any nonzero value checks the item.
        QSignalBlocker b(l);
        it->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
        return 0;
    });
}

// ---- tables -------------------------------------------------------------------------------

int DeleteTableRows(int panel, int control, int row, int count) {
    return AvecControle(panel, control, [&](Controle &c) -> int {
        QTableWidget *t = Table(c);
        if (!t) return Faux();
        const int n = t->rowCount();
        // Deleting to the end of an empty table succeeds with nothing to do; any other call on an
        // empty table gives UIE_BAD_INDEX.
        if (n == 0 && count < 0) return 0;
        // Rows are counted from 1.
        if (row < 1 || row > n) return UIE_BAD_INDEX;
        // A negative count runs to the last row. For example, with 4 rows, row 2 and count 2 give
        // fin 3 and remove rows 3 and 2 (one-based).
        const int fin = count < 0 ? n : std::min(n, row - 1 + count);
        // The view stays where it is: a removed current cell passes to a neighbour without
        // scrolling the table to it.
        const bool suivre = t->hasAutoScroll();
        t->setAutoScroll(false);
        for (int k = fin - 1; k >= row - 1; --k) t->removeRow(k);
        // The previous auto-scroll setting is restored once the rows are removed.
        t->setAutoScroll(suivre);
        return 0;
    });
}

int InsertTableRows(int panel, int control, int row, int count) {
    return AvecControle(panel, control, [&](Controle &c) -> int {
        QTableWidget *t = Table(c);
        if (!t) return Faux();
        const int n = t->rowCount();
        // Row -1 and row n + 1 both append; a count of 0 inserts nothing and succeeds.
        if (count < 0 || (row != -1 && (row < 1 || row > n + 1))) return UIE_BAD_INDEX;
        const int debut = row == -1 ? n : row - 1;
        // Rows go in one at a time at successive positions. For example, row 2 and count 3 make
        // new rows 2, 3 and 4 (one-based).
        for (int k = 0; k < count; ++k) t->insertRow(debut + k);
        return 0;
    });
}

int GetNumTableRows(int panel, int control, int *rows) {
    return AvecControle(panel, control, [&](Controle &c) -> int {
        QTableWidget *t = Table(c);
        if (!t) return Faux();
        *rows = t->rowCount();
        return 0;
    });
}

int SetTableCellVal(int panel, int control, Point cell, const char *value) {
    const std::string v = value ? value : "";
    return AvecControle(panel, control, [&](Controle &c) -> int {
        QTableWidget *t = Table(c);
        if (!t) return Faux();
        // cell.x is the column and cell.y the row, both counted from 1.
        if (cell.x < 1 || cell.x > t->columnCount() || cell.y < 1 || cell.y > t->rowCount())
            return UIE_BAD_INDEX;
        // The cell shows its text without trailing line ends (replies of instruments end with
        // one); the whole text stays readable in its tooltip and through GetTableCellVal.
        auto *it = new QTableWidgetItem(VersEcran(v).trimmed());
        it->setToolTip(VersEcran(v).trimmed());
        // The bytes as given are kept for GetTableCellVal.
        it->setData(RoleBrut, Octets(v));
        t->setItem(cell.y - 1, cell.x - 1, it);
        return 0;
    });
}

int GetTableCellVal(int panel, int control, Point cell, char *value, std::size_t size) {
    return AvecControle(panel, control, [&](Controle &c) -> int {
        QTableWidget *t = Table(c);
        if (!t) return Faux();
        if (cell.x < 1 || cell.x > t->columnCount() || cell.y < 1 || cell.y > t->rowCount())
            return UIE_BAD_INDEX;
        QTableWidgetItem *it = t->item(cell.y - 1, cell.x - 1);
        // A cell never set reads as an empty string.
        Copier(it ? Chaine(it->data(RoleBrut)) : std::string(), value, size);
        return 0;
    });
}
