/*
 * Keeps a peer's password and the address it was first used with as two keyring items that share
 * one account name and differ in their service. Callers build that name with AccountFor and pass
 * the same string to the other methods. Lookups turn a keyring error into an empty string, while
 * the storing methods hand the error code back.
 */
#include "platform/Errors.h"
#include "platform/Keyring.h"
#include "sharing/CTindrelwaveRecorder.h"

namespace {

// What the desktop's password manager shows of the two items of an account.
std::string PasswordLabel(const std::string& account)
{
    return "Quilvar network recorder (" + account + ")";
}

std::string AddressLabel(const std::string& account)
{
    return "Quilvar network recorder's first address (" + account + ")";
}

}  // namespace

std::string CTindrelwavePasswordStore::AccountFor(const TCFString& peerName)
{
    std::string account = (TCFString("USER@") + peerName).UTF8();
    if (int32_t(account.size()) <= kMaxAccountBytes)
        return account;
    // Cut at the start of a character, never inside one.
    size_t end = size_t(kMaxAccountBytes);
    // UTF-8 continuation bytes look like 10xxxxxx. With a two-byte character at offsets 253 and
    // 254, end steps from 254 to 253 and the whole character is dropped.
    while (end > 0 && (uint8_t(account[end]) & 0xC0) == 0x80)
        --end;
    account.resize(end);
    return account;
}

TCFString CTindrelwavePasswordStore::FindPassword(const std::string& account)
{
    std::string password;
    if (platform::FindPassword(kService, account, password) != kNoErr)
        return TCFString();
    return TCFString(QString::fromStdString(password));
}

TCFString CTindrelwavePasswordStore::FindFirstAddress(const std::string& account)
{
    std::string address;
    if (platform::FindPassword(kAddressService, account, address) != kNoErr)
        return TCFString();
    return TCFString(QString::fromStdString(address));
}

int32_t CTindrelwavePasswordStore::Remember(const std::string& account, const TCFString& password,
                                            const TCFString& address)
{
    const int32_t stored =
        platform::StorePassword(kService, account, password.UTF8(), PasswordLabel(account));
    // A known first address stays as it is, because later sessions are compared with it. When the
    // password could not be stored, no address is written either.
    if (stored != kNoErr || !FindFirstAddress(account).IsEmpty())
        return stored;
    return RememberAddress(account, address);
}

int32_t CTindrelwavePasswordStore::RememberAddress(const std::string& account, const TCFString& address)
{
    return platform::StorePassword(kAddressService, account, address.UTF8(), AddressLabel(account));
}

void CTindrelwavePasswordStore::Forget(const std::string& account)
{
    platform::DeletePassword(kService, account);
    platform::DeletePassword(kAddressService, account);
}
