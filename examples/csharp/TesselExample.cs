// A C# host of the library through bindings/csharp/Tessel.cs: a text, a number, a date and a
// table routine, the library's own atoi, and a routine's error caught as a TesselException. Run
// with the sample tables' folder as its argument (examples/data).
//   mcs -unsafe -out:TesselExample.exe TesselExample.cs ../../bindings/csharp/Tessel.cs
//   LD_LIBRARY_PATH=<folder of libtessel.so> mono TesselExample.exe ../data
using System;
using Tessel;

public static class TesselExample
{
    public static int Main(string[] args)
    {
        if (args.Length < 1)
        {
            Console.WriteLine("usage: TesselExample FOLDER-OF-THE-SAMPLE-TABLES");
            return 2;
        }
        Console.WriteLine("lPad:         " + Lib.lPad("Crème", 8, '.'));
        Console.WriteLine("EngOnly:      " + Lib.EngOnly("Crème Brûlée"));
        Console.WriteLine("RoundUp(2.5): " + Lib.RoundUp(2.5));
        Console.WriteLine("Yesterday:    " + Lib.Yesterday(new DateTime(2024, 3, 1)).ToString("yyyy-MM-dd"));
        using (TesselText t = TesselText.FromString("12abc"))
            Console.WriteLine("atoi(12abc):  " + Native.atoi(t) + " (the library's own)");
        try
        {
            Lib.Base26("ABCDEF12345X7");
            Console.WriteLine("Base26:       no error");
        }
        catch (TesselException e)
        {
            Console.WriteLine("Base26 error: " + e.Message);
        }

        uint engine = Lib.OpenData();
        uint table = Lib.mOpen(engine, args[0] + "/orders", "ORDERNO");
        if (table == 0)
        {
            Console.WriteLine("the orders table did not open");
            return 1;
        }
        Lib.seek(table, "  1006");
        Console.WriteLine("order 1006:   " + Lib.fetch(table, "CUSTID") + " " +
                          Lib.dfetch(table, "AMOUNT").ToString("0.00", System.Globalization.CultureInfo.InvariantCulture) +
                          " " + Lib.DateFetch(table, "ORDERED").ToString("yyyy-MM-dd"));
        Lib.CloseData(engine);
        return 0;
    }
}
