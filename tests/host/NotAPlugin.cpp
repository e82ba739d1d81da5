// Exports a function, but none of the VST3 module entry points.
extern "C" int quarnHostTestNotAPlugin();

extern "C" int quarnHostTestNotAPlugin()
{
    return 0;
}
