#pragma once
// Password-reset mail: always written to the outbox folder (the embedded server's only road), and handed
// to an SMTP relay when one is set (STARTTLS or implicit TLS; credentials are never sent in the clear).
#include "server/backend/backend.h"

#include <string>

namespace vt::backend {

struct Mail {
    std::string to;
    std::string subject;
    std::string body;
};

// linkBase + token is the mail's link; with an empty linkBase the mail holds the token alone.
Mail resetMail(const std::string& linkBase, const std::string& to, const std::string& resetToken);

// Writes the mail as an owner-only .eml file in the outbox; `where` gets the file's path.
bool writeToOutbox(const std::string& outboxDir, const std::string& from, const Mail& mail, std::string& where,
                   std::string& error);

// Sends through the relay in settings.smtp (host set). False with `error` on any refusal.
bool sendSmtp(const SmtpSettings& smtp, const Mail& mail, std::string& error);

}  // namespace vt::backend
