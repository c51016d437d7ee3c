// A reporter stand-in that needs a library the loader does not find where it is started.
int ReporterLibraryAnswer();

int main()
{
    return ReporterLibraryAnswer();
}
