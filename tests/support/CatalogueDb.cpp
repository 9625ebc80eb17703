/*
 * Builds Firebird catalogue databases for tests and reads their rows back as text. CreateCatalogue
 * writes an isql script (dialect, CREATE DATABASE, schema, extra SQL, COMMIT) and runs isql-fb on
 * it. TSession holds one attachment and one transaction, and starts a new transaction after each
 * commit or rollback. The Inserem* helpers return SQL text for that creation script, while the
 * Add* helpers bind values through a session. Linhas and its callers open a fresh session for each
 * call and join each row's columns with "|" through Show, and DumpRows uses Linhas when a
 * TTestDatabase is destroyed with DZ_DUMP_ROWS set.
 */
#include "tests/support/CatalogueDb.h"

#include "catalogue/Tabelas.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <pwd.h>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

#ifdef DZ_TEST_NAMES
#include <gtest/gtest.h>
#endif

namespace dztest {

namespace {

// "Suite.Test" of the running test, "no-test" outside a test.
std::string TestName() {
#ifdef DZ_TEST_NAMES
  // current_test_info() is null outside a running test, which falls through to "no-test".
  if (const auto* test = ::testing::UnitTest::GetInstance()->current_test_info())
    return std::string(test->test_suite_name()) + "." + test->name();
#endif
  return "no-test";
}

// The rows of the catalogue's tables at path (the folders', then each of
// TabelasCatalogo), each table by its first column, one row a line as Linhas
// gives it, in folder/<Suite.Test>, or
// <Suite.Test>.n for the test's n-th database after its first. The names of
// the tests' temporary folders are masked: they differ from run to run.
void DumpRows(const std::string& path, const std::string& folder) {
  std::string name = TestName();
  // A '/' in the name, as in parameterized tests, would otherwise be read as a subfolder of the
  // dump folder.
  std::replace(name.begin(), name.end(), '/', '_');
  static std::map<std::string, int> dumped;
  // The count of earlier dumps for each name lasts for the whole process. A test making three
  // databases writes Name, Name.1 and Name.2.
  const int earlier = dumped[name]++;
  std::ofstream out(folder + "/" + name + (earlier > 0 ? "." + std::to_string(earlier) : ""));
  // Matches a six-character suffix, so "dztest-a1B2c3" is written as "dztest-*".
  const std::regex temporary("dztest-[A-Za-z0-9]{6}");
  const auto masked = [&](const std::string& text) { return std::regex_replace(text, temporary, "dztest-*"); };
  std::vector<std::string> tables;
  // The folder tables are listed first, and only for entries whose tabelaPastas is set.
  for (const TTabelaCatalogo& tabela : TabelasCatalogo)
    if (tabela.tabelaPastas != nullptr) tables.emplace_back(tabela.tabelaPastas);
  for (const TTabelaCatalogo& tabela : TabelasCatalogo) tables.emplace_back(tabela.nome);
  for (const std::string& table : tables) {
    out << "== " << table << '\n';
    // The try is per table, so a table whose select fails writes one "error:" line and the
    // remaining tables are still dumped.
    try {
      // Ordering by the first column keeps the file the same between runs with the same data.
      for (const std::string& linha : Linhas(path, "SELECT * FROM " + table + " ORDER BY 1")) out << masked(linha) << '\n';
    } catch (const std::exception& error) {
      out << "error: " << masked(error.what()) << '\n';
    }
  }
}

}  // namespace

std::string CatalogueSchemaPath() { return DZ_SCHEMA_SQL; }

void CreateCatalogue(const std::string& path, std::string_view extraSql, int dialect, std::string_view characterSet) {
  const std::string script = path + ".sql";
  const std::string output = path + ".out";
  // Checks for the schema first, so a missing schema gives its own message instead of an isql
  // failure.
  if (!std::ifstream(CatalogueSchemaPath())) throw std::runtime_error("cannot read " + CatalogueSchemaPath());
  // The database takes the dialect of its creation; the schema's own
  // "SET SQL DIALECT 1" then only sets the dialect of isql's statements.
  std::string text = "SET SQL DIALECT " + std::to_string(dialect) + ";\nCREATE DATABASE '" + path +
                     "' USER 'SYSDBA' PASSWORD 'bluecrane' PAGE_SIZE 8192" +
                     (characterSet.empty() ? std::string() : " DEFAULT CHARACTER SET " + std::string(characterSet)) +
                     ";\n" + ReadFileText(CatalogueSchemaPath());
  // The newline makes extraSql start on a line of its own even when the schema does not end with
  // one.
  text += "\n";
  text += extraSql;
  // Commits the rows from extraSql before isql exits.
  text += "\nCOMMIT;\n";
  WriteFile(script, text);
  // Both of isql's streams go to the .out file, so its messages can be put into the exception when
  // the status is non-zero.
  const int status = RunCommand("isql-fb -q -b -i " + ShellQuote(script) + " > " + ShellQuote(output) + " 2>&1");
  if (status != 0) throw std::runtime_error("isql-fb could not make the catalogue database:\n" + ReadFileText(output));
}

// dir_ is declared before path_, so it exists when dir_.File builds the path.
TTestDatabase::TTestDatabase(std::string_view extraSql, bool forServer, int dialect, std::string_view characterSet)
    : path_(dir_.File("catalogue.fdb")) {
  CreateCatalogue(path_, extraSql, dialect, characterSet);
  if (forServer) {
    // Both the folder and the file are handed to the firebird user, so that user, the server's,
    // owns the database.
    const passwd* user = ::getpwnam("firebird");
    if (user == nullptr) throw std::runtime_error("no user firebird (package firebird3.0-server)");
    if (::chown(dir_.Path().c_str(), user->pw_uid, user->pw_gid) != 0 ||
        ::chown(path_.c_str(), user->pw_uid, user->pw_gid) != 0) {
      throw std::runtime_error("cannot give the test database to user firebird");
    }
  }
}

TTestDatabase::~TTestDatabase() {
  // This runs in the destructor body, before the members, dir_ among them, are destroyed, so the
  // database still exists when it is read.
  if (const char* folder = std::getenv("DZ_DUMP_ROWS")) {
    try {
      DumpRows(path_, folder);
    } catch (...) {  // a dump is a help for comparing builds; it never fails a test
    }
  }
}

// Members start in declaration order: Attachment first, then Transaction on it. The block is kept
// so that Commit and Rollback can start the same kind of transaction.
TSession::TSession(const std::string& databaseName, const std::string& transactionBlock)
    : Attachment(TFbAttachment::Attach(databaseName)),
      Transaction(TFbTransaction::Start(Attachment, transactionBlock)),
      transactionBlock_(transactionBlock) {}

std::int64_t TSession::Exec(const std::string& sql, const std::vector<TSqlValue>& parameters) {
  // Each call prepares the statement again; nothing is kept between calls.
  TFbStatement statement = TFbStatement::Prepare(Attachment, Transaction, sql);
  statement.Execute(Transaction, parameters);
  return statement.RowsChanged();
}

TRows TSession::Query(const std::string& sql, const std::vector<TSqlValue>& parameters) {
  TFbStatement statement = TFbStatement::Prepare(Attachment, Transaction, sql);
  statement.Execute(Transaction, parameters);
  TRows rows;
  while (statement.Fetch()) {
    std::vector<TSqlValue> row;
    // Each value is copied into the row, so the rows outlive the statement.
    for (int i = 0; i < statement.ColumnCount(); ++i) row.push_back(statement.Value(i));
    rows.push_back(std::move(row));
  }
  return rows;
}

TSqlValue TSession::Scalar(const std::string& sql, const std::vector<TSqlValue>& parameters) {
  const TRows rows = Query(sql, parameters);
  // Throws on zero rows, on more than one row, or on more than one column.
  if (rows.size() != 1 || rows[0].size() != 1) throw std::runtime_error("not one value: " + sql);
  return rows[0][0];
}

void TSession::Commit() {
  Transaction.Commit();
  // A new transaction starts right away so the session can still be used. If Commit throws, no new
  // one is started.
  Transaction = TFbTransaction::Start(Attachment, transactionBlock_);
}

void TSession::Rollback() {
  Transaction.Rollback();
  Transaction = TFbTransaction::Start(Attachment, transactionBlock_);
}

std::string Show(const TSqlValue& value) {
  // Only int32 and string are shown as values; any other alternative, not only null, gives
  // "<null>".
  if (const auto* number = std::get_if<std::int32_t>(&value)) return std::to_string(*number);
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  return "<null>";
}

// Only EDatabaseError is caught; any other exception reaches the caller.
std::string ErrorText(const std::function<void()>& action) {
  try {
    action();
  } catch (const EDatabaseError& error) {
    return error.what();
  }
  return "(no error)";
}

std::string InserePasta(int codigo, const std::string& caminho) {
  // The values are pasted into the text as they are, so segundos must be an SQL literal such as
  // "NULL" or "90".
  return "INSERT INTO TB_PASTAS (PAS_CODIGO, PAS_PATH) VALUES (" + std::to_string(codigo) + ", '" + caminho + "');\n";
}

std::string InsereMusica(int codigo, const std::string& tempo, int pasta, const std::string& arquivo,
                         const std::string& segundos) {
  // These rows are named "Faixa <codigo>", while AddMusica names them "Musica <codigo>".
  return "INSERT INTO TB_MUSICAS (MUS_CODIGO, MUS_NOME, MUS_TEMPO, MUS_SEGUNDOS, PAS_CODIGO, MUS_ARQUIVO) VALUES (" +
         std::to_string(codigo) + ", 'Faixa " + std::to_string(codigo) + "', '" + tempo + "', " + segundos + ", " +
         std::to_string(pasta) + ", '" + arquivo + "');\n";
}

std::string InsereVinheta(int codigo, const std::string& tempo, const std::string& arquivo,
                          const std::string& segundos) {
  return "INSERT INTO TB_VINHETAS (VIN_CODIGO, VIN_NOME, VIN_TEMPO, VIN_SEGUNDOS, VIN_ARQUIVO) VALUES (" +
         std::to_string(codigo) + ", 'Vinheta " + std::to_string(codigo) + "', '" + tempo + "', " + segundos + ", '" +
         arquivo + "');\n";
}

void AddPasta(TSession& session, std::int32_t codigo, const TSqlValue& path) {
  session.Exec("insert into TB_PASTAS (PAS_CODIGO, PAS_PATH) values (?, ?)", {codigo, path});
}

void AddMusica(TSession& session, std::int32_t codigo, const TSqlValue& tempo, const TSqlValue& pasta,
               const TSqlValue& arquivo) {
  session.Exec(
      "insert into TB_MUSICAS (MUS_CODIGO, MUS_NOME, MUS_TEMPO, PAS_CODIGO, MUS_ARQUIVO) values (?, ?, ?, ?, ?)",
      {codigo, std::string("Musica ") + std::to_string(codigo), tempo, pasta, arquivo});
}

void AddVinheta(TSession& session, std::int32_t codigo, const TSqlValue& tempo) {
  session.Exec("insert into TB_VINHETAS (VIN_CODIGO, VIN_NOME, VIN_TEMPO, VIN_ARQUIVO) values (?, ?, ?, ?)",
               {codigo, std::string("Vinheta ") + std::to_string(codigo), tempo,
                std::string("/v/") + std::to_string(codigo) + ".wav"});
}

std::unique_ptr<TTestDatabase> DatabaseWithRows(int count, std::string_view extraSql) {
  auto db = std::make_unique<TTestDatabase>(extraSql);
  TSession s(db->Path());
  AddPasta(s, 1, std::string("/musicas/"));
  for (int key = 1; key <= count; ++key) {
    // Only the time "00:00" is set; the seconds column is left out of the insert.
    AddMusica(s, key, std::string("00:00"), 1);
    AddVinheta(s, key, std::string("00:00"));
  }
  s.Commit();
  return db;
}

void Executa(const std::string& databasePath, std::initializer_list<std::string> statements) {
  TSession session(databasePath);
  // Every statement runs in the same transaction, and it is committed once after the last one.
  for (const auto& statement : statements) session.Exec(statement);
  session.Commit();
}

std::vector<std::string> Linhas(const std::string& databasePath, const std::string& sql) {
  // A session of its own, in a fresh transaction, does not see another session's uncommitted rows.
  TSession session(databasePath);
  std::vector<std::string> linhas;
  for (const auto& row : session.Query(sql)) {
    std::string linha;
    for (std::size_t i = 0; i < row.size(); ++i) {
      // A row (3, null, "01:30") becomes "3|<null>|01:30".
      if (i > 0) linha += '|';
      linha += Show(row[i]);
    }
    linhas.push_back(linha);
  }
  return linhas;
}

std::vector<std::string> Musicas(const std::string& databasePath) {
  return Linhas(databasePath, "SELECT MUS_CODIGO, MUS_SEGUNDOS, MUS_TEMPO FROM TB_MUSICAS ORDER BY MUS_CODIGO");
}

std::vector<std::string> Vinhetas(const std::string& databasePath) {
  return Linhas(databasePath, "SELECT VIN_CODIGO, VIN_SEGUNDOS, VIN_TEMPO FROM TB_VINHETAS ORDER BY VIN_CODIGO");
}

std::vector<std::string> Versoes(const std::string& databasePath) {
  std::vector<std::string> versoes =
      Linhas(databasePath,
             "SELECT 'M ' || MUS_CODIGO, CAST(RDB$RECORD_VERSION AS INTEGER) FROM TB_MUSICAS ORDER BY MUS_CODIGO");
  const std::vector<std::string> vinhetas =
      Linhas(databasePath,
             "SELECT 'V ' || VIN_CODIGO, CAST(RDB$RECORD_VERSION AS INTEGER) FROM TB_VINHETAS ORDER BY VIN_CODIGO");
  // Music rows come first, then jingle rows, each group in key order.
  versoes.insert(versoes.end(), vinhetas.begin(), vinhetas.end());
  return versoes;
}

std::string MusicaInDatabase(TSession& session, std::int32_t codigo) {
  // Runs in the caller's session, so it also sees that session's uncommitted writes, for example
  // "90 01:30".
  const TRows rows =
      session.Query("select MUS_SEGUNDOS, MUS_TEMPO from TB_MUSICAS where MUS_CODIGO = ?", {codigo});
  return rows.empty() ? "(gone)" : Show(rows[0][0]) + " " + Show(rows[0][1]);
}

}  // namespace dztest
