// A probe in the real Gleanex, for the tests that start the program as a cataloguer does: a
// Qt generic plugin (QT_QPA_GENERIC_PLUGINS=gleanexprobe), loaded by the program's own Qt when
// its application object is made, that works the main window only through its controls.
// Once the window is up it takes the steps named in GLEANEX_PROBE, separated by blanks:
//   show   prints "source: " and the source field, then "server: " and each row of the list
//   run    presses 确定; when the run has ended prints "status: " and the status line,
//          "counts: " and the three counters, and "closed: by itself" when the window has
//          closed meanwhile (a stop signal asked for it)
//   close  presses 退出
// It prints "started" when the window is up. Every message box that comes up is printed
// ("message: ", line breaks as " | ") and answered with its default button. The lines go to
// the file GLEANEX_PROBE_OUT, or to standard output without it.
#include <QAbstractButton>
#include <QApplication>
#include <QGenericPlugin>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>
#include <cstdlib>

namespace {

class Probe : public QObject {
 public:
  Probe() {
    steps_ = QString::fromLocal8Bit(qgetenv("GLEANEX_PROBE")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QByteArray out = qgetenv("GLEANEX_PROBE_OUT");
    out_ = out.isEmpty() ? stdout : std::fopen(out.constData(), "a");
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &Probe::look);
    timer->start(20);
  }
  ~Probe() override {
    if (out_ && out_ != stdout) std::fclose(out_);
  }

 private:
  void say(const char* what, QString text) {
    if (!out_) return;
    std::fprintf(out_, "%s: %s\n", what, text.replace(QLatin1Char('\n'), QStringLiteral(" | ")).toUtf8().constData());
    std::fflush(out_);
  }
  QString controlText(int id) const {
    QWidget* w = window_ ? window_->findChild<QWidget*>(QString::number(id)) : nullptr;
    if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text();
    if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text();
    return QString();
  }
  QAbstractButton* button(int id) const { return window_->findChild<QAbstractButton*>(QString::number(id)); }

  // Every 20 ms, also inside the run's own message drains: a box is answered, else the next
  // step is taken once the window is idle.
  void look() {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      say("message", box->text());
      if (QAbstractButton* b = box->defaultButton()) b->click();
      else box->accept();
      return;
    }
    if (!window_) {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->findChild<QWidget*>(QStringLiteral("1005"))) window_ = w;
      if (!window_) return;
      say("started", QString());
    }
    if (busy_ || steps_.isEmpty()) return;
    const QString step = steps_.takeFirst();
    if (step == QLatin1String("show")) {
      say("source", controlText(1000));
      if (auto* list = window_->findChild<QTreeWidget*>(QStringLiteral("1005")))
        for (int i = 0; i < list->topLevelItemCount(); ++i) say("server", list->topLevelItem(i)->text(0));
    } else if (step == QLatin1String("run")) {
      // The run takes place inside the button's handler: the step ends when the handler has
      // returned (this slot comes after the window's own), and boxes are answered meanwhile.
      busy_ = true;
      QAbstractButton* ok = button(1);
      auto once = std::make_shared<QMetaObject::Connection>();
      *once = connect(ok, &QAbstractButton::clicked, this, [this, once] {
        disconnect(*once);
        say("status", controlText(1017));
        say("counts", controlText(1014) + QLatin1Char(' ') + controlText(1015) + QLatin1Char(' ') + controlText(1016));
        if (!window_->isVisible()) say("closed", QStringLiteral("by itself"));
        busy_ = false;
      });
      QMetaObject::invokeMethod(ok, &QAbstractButton::click, Qt::QueuedConnection);
    } else if (step == QLatin1String("close")) {
      QMetaObject::invokeMethod(button(2), &QAbstractButton::click, Qt::QueuedConnection);
    } else {
      say("unknown step", step);
    }
  }

  QStringList steps_;
  std::FILE* out_ = nullptr;
  QWidget* window_ = nullptr;
  bool busy_ = false;
};

class ProbePlugin : public QGenericPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "window_probe.json")
 public:
  QObject* create(const QString& key, const QString&) override {
    return key.compare(QLatin1String("gleanexprobe"), Qt::CaseInsensitive) == 0 ? new Probe : nullptr;
  }
};

}  // namespace

#include "window_probe.moc"
