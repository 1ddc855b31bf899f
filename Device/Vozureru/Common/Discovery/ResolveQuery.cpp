#include "Vozureru/Common/Discovery/ResolveQuery.h"

#include <algorithm>
#include <tuple>
#include <utility>

using namespace MulticastDNS;

namespace {

ResolveQuery& GetQuery(const Question& question) {
    return *static_cast<ResolveQuery*>(question.context);
}

/// Must be an answer's last step, as the query may be gone afterwards.
void ReportIfComplete(Responder& responder, ResolveQuery& query) {
    if (!query.callback || !query.gotAddress || !query.gotTXT)
        return;
    ++query.answers;
    query.callback(responder, query);
}

bool HasIPv6Interface(const Responder& responder) {
    return std::ranges::any_of(responder.interfaces, &NetworkInterface::hasIPv6Address);
}

void AskForAddresses(Responder& responder, ResolveQuery& query, const DomainName& host,
                     InterfaceId interfaceId) {
    for (Question* question : {&query.aQuestion, &query.aaaaQuestion}) {
        mDNS_StopQuery(responder, *question);
        question->key.name = host;
        question->key.interfaceId = interfaceId;
        // A refusal leaves the resolve waiting for an SRV record with a better target.
        if (question == &query.aQuestion || HasIPv6Interface(responder))
            std::ignore = mDNS_StartQuery(responder, *question);
    }
}

void OnSRV(Responder& responder, Question& question, const ResourceRecord& answer, bool added) {
    if (!added)
        return;
    ResolveQuery& query = GetQuery(question);
    const u16 port = Duvi::ByteReader(answer.data.last(sizeof(u16))).Read<u16>().value_or(0);
    const bool isNewPort = std::exchange(query.info->port, port) != port;
    const RecordKey& asked = query.aQuestion.key;

    if (!std::exchange(query.gotSRV, true) || answer.target != asked.name) {
        // An address taken so far is another host's.
        query.gotAddress = false;
        AskForAddresses(responder, query, answer.target, answer.key.interfaceId);
    } else if (asked.interfaceId != question.key.interfaceId &&
               asked.interfaceId != answer.key.interfaceId) {
        AskForAddresses(responder, query, answer.target,
                        isNewPort ? answer.key.interfaceId : question.key.interfaceId);
    } else if (isNewPort) {
        ReportIfComplete(responder, query);
    }
}

void OnTXT(Responder& responder, Question& question, const ResourceRecord& answer, bool added) {
    ResolveQuery& query = GetQuery(question);
    ServiceInfo& info = *query.info;
    if (!added || answer.data.size() > info.txtData.size())
        return;
    std::ranges::copy(answer.data, info.txtData.begin());
    info.txtLength = static_cast<u16>(answer.data.size());
    query.gotTXT = true;
    ReportIfComplete(responder, query);
}

void OnAddress(Responder& responder, Question& question, const ResourceRecord& answer, bool added) {
    using enum ServiceInfo::AddressType;
    ResolveQuery& query = GetQuery(question);
    ServiceInfo& info = *query.info;
    const auto type = answer.key.type == RecordType::kA ? kIPv4 : kIPv6;
    // Units are reached over IPv4 only.
    if (!added || (type == kIPv6 && info.addressType == kIPv4))
        return;
    info.addressType = type;
    info.address = {};
    std::ranges::copy(answer.data, info.address.begin());
    info.interfaceId = answer.key.interfaceId;
    query.gotAddress = true;
    ReportIfComplete(responder, query);
}

}  // namespace

Status mDNS_StartResolveService(Responder& responder, ResolveQuery& query, ServiceInfo& info,
                                ResolveCallback callback, void* context) {
    const auto makeQuestion = [&](RecordType type, const DomainName& name,
                                  QuestionCallback handler) {
        return Question{.key = {type, info.interfaceId, name},
                        .expectsUniqueAnswer = true,
                        .callback = handler,
                        .context = &query};
    };

    const Duvi::Mutex::ScopedLock lock(&responder.lock);
    query = {.srvQuestion = makeQuestion(RecordType::kSRV, info.name, &OnSRV),
             .txtQuestion = makeQuestion(RecordType::kTXT, info.name, &OnTXT),
             .aQuestion = makeQuestion(RecordType::kA, {}, &OnAddress),
             .aaaaQuestion = makeQuestion(RecordType::kAAAA, {}, &OnAddress),
             .info = &info,
             .callback = callback,
             .context = context};
    info = {.name = info.name, .interfaceId = info.interfaceId};

    Status status = mDNS_StartQuery(responder, query.srvQuestion);
    if (status == kNoError)
        status = mDNS_StartQuery(responder, query.txtQuestion);
    if (status != kNoError)
        mDNS_StopResolveService(responder, query);
    return status;
}

void mDNS_StopResolveService(Responder& responder, ResolveQuery& query) {
    const Duvi::Mutex::ScopedLock lock(&responder.lock);
    for (Question* question :
         {&query.srvQuestion, &query.txtQuestion, &query.aQuestion, &query.aaaaQuestion})
        mDNS_StopQuery(responder, *question);
}
