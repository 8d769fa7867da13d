// A JVM that keeps one method hot, for the Java flame graph tests.
public class Spin {
    static long churn(long seed) {
        long sum = 0;
        for (int i = 0; i < 200000; i++) {
            sum += (seed ^ i) % 7;
        }
        return sum;
    }

    public static void main(String[] args) {
        long total = 0;
        while (true) {
            total += churn(total);
            if (total == 42) {
                System.out.println(total);
            }
        }
    }
}
