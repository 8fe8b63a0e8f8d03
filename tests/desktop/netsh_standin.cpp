// Stands in for netsh.exe in the Wine run, whose own netsh accepts anything
// and does nothing: each call appends its arguments, as netsh would parse
// them, to the file VORLET_NETSH_LOG names, one line a call with a tab
// between arguments, in UTF-8.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

int main()
{
    wchar_t log[MAX_PATH];
    if (GetEnvironmentVariableW(L"VORLET_NETSH_LOG", log, MAX_PATH) == 0)
        return 1;
    int count = 0;
    wchar_t **arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments)
        return 1;
    std::wstring line;
    for (int i = 1; i < count; ++i) {
        if (i > 1)
            line += L'\t';
        line += arguments[i];
    }
    line += L'\n';
    LocalFree(arguments);
    const int size = WideCharToMultiByte(CP_UTF8, 0, line.data(), int(line.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, line.data(), int(line.size()), bytes.data(), size, nullptr, nullptr);
    FILE *file = _wfopen(log, L"ab");
    if (!file)
        return 1;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written ? 0 : 1;
}
