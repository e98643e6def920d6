// The PostgreSQL back end: the folder's BASE.INI, the set-up of the
// database, and the connection's texts, errors, locks and reconnection, on a
// server started for the run.
#include "data/pgconnexion.h"
#include "data/pginstallation.h"
#include "errors.h"
#include "folder/baseini.h"
#include "pgserveur.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

class TestPostgresql : public QObject
{
    Q_OBJECT

    std::unique_ptr<PgServeur> m_serveur;

    ServeurPostgresql serveur() const { return {QString(), m_serveur->conninfo()}; }
    QString scalaire(PgConnexion &c, const QString &sql, const QStringList &p = {}) { return c.execute(sql, p)[0][0]; }

private slots:
    void initTestCase()
    {
        m_serveur = std::make_unique<PgServeur>();
        if (m_serveur->demarre()) {
            qInfo("PostgreSQL started in %lld ms", m_serveur->dureeDemarrageMs());
            // The tables come from the folder's files: the suite makes its own.
            const std::optional<AppError> erreur = errorOf([&] {
                PgConnexion c(serveur());
                installeBase(c);
                c.executeScript(QStringLiteral("CREATE TABLE luma.luma (inventaire text COLLATE luma.jet PRIMARY KEY, "
                                               "titre text COLLATE luma.jet)"));
            });
            QVERIFY2(!erreur, erreur ? erreur->what() : "");
        }
    }
    void cleanupTestCase() { m_serveur.reset(); }

    void baseIni_data()
    {
        QTest::addColumn<QByteArray>("contenu");
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("conninfo");
        QTest::addColumn<bool>("refuse");
        const QString rien;
        QTest::newRow("service, CR LF") << QByteArray("[PostgreSQL]\r\n Service = luma \r\n") << "luma" << rien << false;
        QTest::newRow("conninfo, 1252, comments")
            << QByteArray("; \xe9\x63ole\n[autre]\nservice=x\n[postgresql]\n# hote\nconninfo=host=serveur dbname=luma\n")
            << rien << "host=serveur dbname=luma" << false;
        QTest::newRow("URI without password") << QByteArray("[postgresql]\nconninfo=postgresql://luma@serveur/luma\n")
                                              << rien << "postgresql://luma@serveur/luma" << false;
        QTest::newRow("no section") << QByteArray("[kiosque]\nservice=luma\n") << rien << rien << false;
        QTest::newRow("no file") << QByteArray() << rien << rien << false;
        QTest::newRow("password") << QByteArray("[postgresql]\nconninfo=host=x PassWord = 'secret'\n") << rien << rien
                                  << true;
        QTest::newRow("URI with password")
            << QByteArray("[postgresql]\nconninfo=postgresql://luma:secret@serveur/luma\n") << rien << rien << true;
        QTest::newRow("both") << QByteArray("[postgresql]\nservice=luma\nconninfo=host=x\n") << rien << rien << true;
        QTest::newRow("neither") << QByteArray("[postgresql]\n; rien\n") << rien << rien << true;
        QTest::newRow("pipe") << QByteArray("|") << rien << rien << true;
    }
    void baseIni()
    {
        QFETCH(QByteArray, contenu);
        QTemporaryDir dossier;
        const QString fichier = dossier.filePath(QStringLiteral("base.ini"));
        if (contenu == "|") {
            QCOMPARE(mkfifo(QFile::encodeName(fichier).constData(), 0600), 0);
        } else if (!contenu.isEmpty()) {
            QFile f(fichier);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(contenu);
        }
        std::optional<ServeurPostgresql> lu;
        const std::optional<AppError> erreur = errorOf([&] { lu = lisBaseIni(dossier.path()); });
        QFETCH(bool, refuse);
        QCOMPARE(erreur.has_value(), refuse);
        QFETCH(QString, service);
        QFETCH(QString, conninfo);
        QCOMPARE(lu.has_value(), !service.isEmpty() || !conninfo.isEmpty());
        if (lu) {
            QCOMPARE(lu->service, service);
            QCOMPARE(lu->conninfo, conninfo);
        }
    }

    void installation()
    {
        LUMA_SERVEUR_PG_REQUIS(m_serveur);
        // Again, from another session: nothing changes, nothing fails.
        PgConnexion c(serveur());
        installeBase(c);
        QCOMPARE(scalaire(c, QStringLiteral("SELECT count(*) FROM pg_namespace WHERE nspname IN "
                                            "('luma', 'cotation', 'membres', 'ecole')")),
                 QStringLiteral("4"));
        // The Jet functions the translated record sources call.
        QCOMPARE(scalaire(c, QStringLiteral("SELECT jet_num(' 2,5 ')")), QStringLiteral("2.5"));
    }

    void collation_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("egaux");
        QTest::newRow("case") << "Loup" << "lOUP" << true;
        QTest::newRow("accented capital") << "École" << "école" << true;
        QTest::newRow("accent") << "é" << "e" << false;
        QTest::newRow("other word") << "loup" << "loupe" << false;
    }
    void collation()
    {
        LUMA_SERVEUR_PG_REQUIS(m_serveur);
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, egaux);
        PgConnexion c(serveur());
        PgTransaction t(c);
        c.execute(QStringLiteral("INSERT INTO luma.luma(inventaire, titre) VALUES ('C1', $1)"), {a});
        QCOMPARE(scalaire(c, QStringLiteral("SELECT count(*) FROM luma.luma WHERE titre = $1"), {b}),
                 egaux ? QStringLiteral("1") : QStringLiteral("0"));
    }

    void allerRetour_data()
    {
        QTest::addColumn<QString>("texte");
        QTest::newRow("quotes") << "l'ours « brun » \"dit\" $1 \\ %_";
        QTest::newRow("accents") << "Noël à l'école, œuf, ÿ";
        QTest::newRow("emoji") << "🐻 ours 👩‍👧";
        QTest::newRow("empty") << "";
        QTest::newRow("NULL") << QString();
    }
    void allerRetour()
    {
        LUMA_SERVEUR_PG_REQUIS(m_serveur);
        QFETCH(QString, texte);
        PgConnexion c(serveur());
        c.prepare("ecrit", QStringLiteral("INSERT INTO luma.luma(inventaire, titre) VALUES ($1, $2)"));
        c.prepare("lit", QStringLiteral("SELECT titre, titre IS NULL FROM luma.luma WHERE inventaire = $1"));
        PgTransaction t(c);
        c.executePrepare("ecrit", {QStringLiteral("R1"), texte});
        const PgConnexion::Lignes lu = c.executePrepare("lit", {QStringLiteral("r1")});
        // NULL sent as NULL, read as an empty text.
        QCOMPARE(lu, PgConnexion::Lignes({{texte, texte.isNull() ? QStringLiteral("t") : QStringLiteral("f")}}));
    }

    void erreurs_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("parametre");
        QTest::addColumn<int>("numero");
        QTest::newRow("duplicate key in another case")
            << "INSERT INTO luma.luma(inventaire) VALUES ('D1'), ($1)" << "d1" << ErrorNumber::DuplicateKey;
        QTest::newRow("NUL") << "SELECT $1::text" << QStringLiteral("a%1b").arg(QChar(0)) << ErrorNumber::InvalidArgument;
        QTest::newRow("serialization")
            << "DO $$ BEGIN RAISE EXCEPTION USING ERRCODE = 'serialization_failure'; END $$" << QString()
            << ErrorNumber::ChangedByAnother;
        QTest::newRow("deadlock") << "DO $$ BEGIN RAISE EXCEPTION USING ERRCODE = 'deadlock_detected'; END $$"
                                  << QString() << ErrorNumber::ChangedByAnother;
        QTest::newRow("no table") << "SELECT * FROM luma.absente" << QString() << ErrorNumber::TableNotFound;
        QTest::newRow("syntax") << "SELEC 1" << QString() << ErrorNumber::EngineError;
    }
    void erreurs()
    {
        LUMA_SERVEUR_PG_REQUIS(m_serveur);
        QFETCH(QString, sql);
        QFETCH(QString, parametre);
        QFETCH(int, numero);
        PgConnexion c(serveur());
        QCOMPARE(errorNumberOf([&] { c.execute(sql, parametre.isNull() ? QStringList() : QStringList{parametre}); }),
                 numero);
        // Nothing stays half-written, and the connection goes on.
        QCOMPARE(scalaire(c, QStringLiteral("SELECT count(*) FROM luma.luma")), QStringLiteral("0"));
    }

    void reprise()
    {
        LUMA_SERVEUR_PG_REQUIS(m_serveur);
        PgConnexion c(serveur());
        int essais = 0;
        enTransaction(c, [&] {
            c.execute(QStringLiteral("INSERT INTO luma.luma(inventaire) VALUES ('P%1')").arg(++essais));
            if (essais == 1)
                c.executeScript(QStringLiteral("DO $$ BEGIN RAISE EXCEPTION USING ERRCODE = '40001'; END $$"));
        });
        QCOMPARE(c.execute(QStringLiteral("DELETE FROM luma.luma RETURNING inventaire")),
                 PgConnexion::Lignes({{QStringLiteral("P2")}}));
    }

    void verrou()
    {
        LUMA_SERVEUR_PG_REQUIS(m_serveur);
        PgConnexion autre(serveur()), c(serveur());
        autre.verrouilleSession(42, LockWait{}, QStringLiteral("LUMA.MDB"));
        LockWait attente;
        attente.deadline = std::chrono::milliseconds(200);
        QElapsedTimer chrono;
        chrono.start();
        {
            PgTransaction t(c);
            QCOMPARE(errorNumberOf([&] { c.verrouilleTransaction(42, attente, QStringLiteral("LUMA.MDB")); }),
                     ErrorNumber::OtherKioskBusy);
        }
        QVERIFY(chrono.elapsed() >= 200);
        autre.deverrouilleSession(42);
        PgTransaction t(c);
        c.verrouilleTransaction(42, attente, QStringLiteral("LUMA.MDB"));
    }

    void connexionPerdue()
    {
        LUMA_SERVEUR_PG_REQUIS(m_serveur);
        PgConnexion autre(serveur()), c(serveur());
        c.prepare("un", QStringLiteral("SELECT $1::int + 1"));
        autre.execute(QStringLiteral("SELECT pg_terminate_backend($1)"), {QString::number(c.pidServeur())});
        const std::optional<AppError> perdue = errorOf([&] { c.executePrepare("un", {QStringLiteral("1")}); });
        QVERIFY(perdue);
        QCOMPARE(perdue->number(), ErrorNumber::DiskIoError);
        // It says which server.
        QVERIFY(perdue->description().contains(m_serveur->conninfo()));
        c.reset();
        QCOMPARE(errorNumberOf([] { PgConnexion({QString(), QStringLiteral("host=/nonexistent")}); }),
                 ErrorNumber::DiskIoError);
        QCOMPARE(c.executePrepare("un", {QStringLiteral("1")}), PgConnexion::Lignes({{QStringLiteral("2")}}));
    }
};

QTEST_GUILESS_MAIN(TestPostgresql)
#include "tst_data_postgresql.moc"
